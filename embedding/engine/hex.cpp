/*
 * Converts bytes to lower-case hex text and back, with a lone "-" for zero bytes, so written text
 * is never empty.
 */
#include "hex.h"

namespace orvane_engine {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexOrDash(const uint8_t* data, size_t size) {
  if (size == 0) return "-";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 0x0f]);
  }
  return text;
}

bool ParseHexOrDash(std::string_view text, std::vector<uint8_t>* bytes) {
  if (text == "-") {
    bytes->clear();
    return true;
  }
  // The even length also keeps text[i + 1] in range in the loop.
  if (text.empty() || text.size() % 2 != 0) return false;
  // Digits collect here first, so a bad one halfway leaves *bytes untouched.
  std::vector<uint8_t> parsed;
  parsed.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For "4f", high 4 and low 15 give 0x40 | 0x0f = 0x4f.
    parsed.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  *bytes = std::move(parsed);
  return true;
}

}  // namespace orvane_engine
