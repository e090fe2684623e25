/*
 * Converts between bytes and readable hex, and builds short encoded strings and joined byte runs
 * for tests. Malformed input aborts the process, so a typo in test data cannot pass as a value.
 */
#include "flutter/hex_bytes.h"

#include <cstdlib>
#include <initializer_list>

namespace flutter {
namespace testing {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::abort();
}

}  // namespace

std::vector<uint8_t> HexBytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // Holds the first digit of a pair, or -1 between pairs: for "4f" it keeps 4, then pushes 4 * 16
  // + 15 = 79. Spaces are skipped even inside a pair.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int digit = DigitValue(c);
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  // An odd number of digits leaves half a byte.
  if (high >= 0) std::abort();
  return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) hex += ' ';
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::vector<uint8_t> StringBytes(std::string_view text) {
  // The length goes into a single byte, so longer text is refused. "ab" becomes 07 02 61 62.
  if (text.size() >= 254) std::abort();
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() + 2);
  bytes.push_back(7);
  bytes.push_back(static_cast<uint8_t>(text.size()));
  for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

}  // namespace testing
}  // namespace flutter
