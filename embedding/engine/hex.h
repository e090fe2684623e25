#ifndef EMBEDDING_ENGINE_HEX_H_
#define EMBEDDING_ENGINE_HEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_engine {

// The bytes as lower-case hex digits, two per byte; "-" when there are none. This is the form of
// messages in the script and in the transcript.
std::string HexOrDash(const uint8_t* data, size_t size);

// Parses the script's message form: "-" for no bytes, else an even number of hex digits (either
// case). On success stores the bytes in *bytes and returns true; on failure leaves *bytes alone
// and returns false.
bool ParseHexOrDash(std::string_view text, std::vector<uint8_t>* bytes);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_HEX_H_
