#ifndef EMBEDDING_WRAPPER_HEX_BYTES_H_
#define EMBEDDING_WRAPPER_HEX_BYTES_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace flutter {
namespace testing {

// Test helpers for writing messages by hand.

// Parses hex digits into bytes; spaces are ignored ("0c 01 00"). REQUIRES: well-formed input
// (an odd digit count or another character aborts the test program).
std::vector<uint8_t> HexBytes(std::string_view hex);

// Lower-case hex, bytes separated by single spaces.
std::string ToHex(const std::vector<uint8_t>& bytes);

// A string value as written by hand: type byte 7, a one-byte size, the bytes.
// REQUIRES: text.size() < 254.
std::vector<uint8_t> StringBytes(std::string_view text);

// Concatenation, for composing messages: Concat({HexBytes("0c 02"), StringBytes("a"), ...}).
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace testing
}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_HEX_BYTES_H_
