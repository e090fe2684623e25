#ifndef HEARTBEAT_PAYLOAD_ENCODING_H_
#define HEARTBEAT_PAYLOAD_ENCODING_H_

#include <cstddef>
#include <string>

namespace cairn {
namespace heartbeat {

// The longest payload handed out; longer encodings are dropped.
inline constexpr size_t kMaxPayloadLength = 1024;

// CompressAndEncode
//
// Packs `text` as one gzip member and encodes it as URL-safe base64 without trailing "=":
//   header  1F 8B 08 00 00 00 00 00 02 FF (written here, fixed bytes)
//   raw deflate stream of `text`, finished in one call (default level, window 15, memory 8)
//   CRC-32 of `text`, then its length modulo 2^32, both little-endian.
// The member must fit in length + length / 1000 + 40 bytes (32-bit arithmetic).
// Returns an empty string when compression fails or the encoded text is longer than
// kMaxPayloadLength characters. Pure function, safe from any thread.
std::string CompressAndEncode(const std::string& text);

// DecodePayload
//
// The reverse, for inspection and tests: URL-safe base64 (trailing "=" optional) then gunzip.
// On success stores the original text in *text and returns true; on malformed input returns
// false and leaves *text unchanged.
bool DecodePayload(const std::string& payload, std::string* text);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_PAYLOAD_ENCODING_H_
