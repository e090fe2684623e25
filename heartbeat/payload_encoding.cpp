/*
 * Turns a text into a compact payload and back. Encoding lays out a gzip member by hand in one
 * buffer, with header, raw deflate stream, checksum and length, then passes it through base64.
 * Decoding undoes the base64 and leaves the gzip framing and its checks to zlib. Neither direction
 * keeps state between calls.
 */
#include "heartbeat/payload_encoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace cairn {
namespace heartbeat {
namespace {

constexpr uint8_t kGzipHeader[] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};
constexpr size_t kGzipHeaderSize = sizeof(kGzipHeader);
constexpr size_t kGzipTrailerSize = 8;
// Negative window bits make zlib emit a bare deflate stream, because the gzip header and trailer
// are written here.
constexpr int kRawDeflateWindowBits = -15;
// Adding 16 makes inflate expect the gzip framing and check the trailer's CRC and length.
constexpr int kGzipWindowBits = 16 + 15;
constexpr int kMemoryLevel = 8;

constexpr char kBase64UrlAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void AppendLittleEndian32(uint32_t value, uint8_t* out) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(value >> (8 * k));
}

// Base64 with the URL-safe alphabet; no "=" is produced.
std::string Base64UrlEncode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6)
      out.push_back(kBase64UrlAlphabet[(group >> shift) & 0x3F]);
  }
  // One leftover byte gives 2 characters and two give 3; the unused low bits are zero.
  const size_t rest = size - i;
  if (rest > 0) {
    uint32_t group = uint32_t{data[i]} << 16;
    if (rest == 2) group |= uint32_t{data[i + 1]} << 8;
    const int characters = rest == 1 ? 2 : 3;
    for (int k = 0; k < characters; ++k) {
      out.push_back(kBase64UrlAlphabet[(group >> (18 - 6 * k)) & 0x3F]);
    }
  }
  return out;
}

int Base64UrlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

bool Base64UrlDecode(const std::string& text, std::vector<uint8_t>* out) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == '=') --length;
  // A single leftover character carries 6 bits, too few for a byte.
  if (length % 4 == 1) return false;
  out->clear();
  uint32_t group = 0;
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    const int value = Base64UrlValue(text[i]);
    if (value < 0) return false;
    // Older bits may run off the top of group: at most 10 are pending here, and the cast below
    // keeps the 8 that are due.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>(group >> bits));
    }
  }
  return true;
}

}  // namespace

std::string CompressAndEncode(const std::string& text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) return std::string();
  const uint32_t length = static_cast<uint32_t>(text.size());
  // A 1000-byte text gets 1000 + 1 + 40 = 1041 bytes, of which deflate may use 1023.
  const uint32_t capacity = length + length / 1000 + 40;
  // The 32-bit sum can wrap for texts near 4 GiB; a result below 18 would make the avail_out
  // subtraction underflow.
  if (capacity < kGzipHeaderSize + kGzipTrailerSize) return std::string();

  std::vector<uint8_t> member(capacity);
  std::copy(kGzipHeader, kGzipHeader + kGzipHeaderSize, member.begin());

  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::string();
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = length;
  stream.next_out = member.data() + kGzipHeaderSize;
  // The trailer must fit behind the stream, so deflate gets the capacity without it.
  stream.avail_out = static_cast<uInt>(capacity - kGzipHeaderSize - kGzipTrailerSize);
  const int result = deflate(&stream, Z_FINISH);
  const size_t deflated_size = stream.total_out;
  deflateEnd(&stream);
  // With Z_FINISH, any other result means the stream failed or ran out of room, so a partial
  // member is never encoded.
  if (result != Z_STREAM_END) return std::string();

  uint8_t* trailer = member.data() + kGzipHeaderSize + deflated_size;
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), length);
  AppendLittleEndian32(static_cast<uint32_t>(crc), trailer);
  AppendLittleEndian32(length, trailer + 4);
  const size_t member_size = kGzipHeaderSize + deflated_size + kGzipTrailerSize;

  std::string encoded = Base64UrlEncode(member.data(), member_size);
  // 1024 characters carry 768 bytes, which leaves 750 for the deflate stream.
  if (encoded.size() > kMaxPayloadLength) return std::string();
  return encoded;
}

bool DecodePayload(const std::string& payload, std::string* text) {
  std::vector<uint8_t> member;
  if (!Base64UrlDecode(payload, &member) || member.empty()) return false;

  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
  stream.next_in = member.data();
  stream.avail_in = static_cast<uInt>(member.size());
  std::string inflated;
  uint8_t chunk[4096];
  int result = Z_OK;
  // On input that ends early, inflate returns Z_BUF_ERROR once it can make no progress, which ends
  // the loop.
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    result = inflate(&stream, Z_NO_FLUSH);
    inflated.append(reinterpret_cast<const char*>(chunk), sizeof(chunk) - stream.avail_out);
  }
  // Bytes left behind the first member, even a whole second member, make the payload invalid.
  const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return false;
  *text = std::move(inflated);
  return true;
}

}  // namespace heartbeat
}  // namespace cairn
