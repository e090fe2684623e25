/*
 * Turns a heartbeat record into compact, pure ASCII text, appending each piece to one output
 * string. BuildHeartbeatJson writes the frame and passes each agent and date through
 * AppendJsonString, which decodes UTF-8 only for bytes from 0x80 up. A failed decode uses up one
 * byte, so the loop always advances.
 */
#include "heartbeat/heartbeat_json.h"

#include <cstdint>

namespace cairn {
namespace heartbeat {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(uint32_t value, int digits, std::string* out) {
  // Highest digit first: four digits start at shift 12, so 0xE9 gives 00E9.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

void AppendUnicodeEscape(uint32_t code_unit, std::string* out) {
  out->append("\\u");
  AppendHex(code_unit, 4, out);
}

// The two-character escape of `c`, or nullptr when it has none.
const char* ShortEscape(uint8_t c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// Decodes the UTF-8 sequence starting at text[i]. On success returns its length (2 to 4) and
// stores the code point; returns 0 when the bytes there are not a well-formed sequence.
size_t DecodeUtf8Sequence(const std::string& text, size_t i, uint32_t* code_point) {
  const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
  // Lead byte pattern, payload bits, sequence length and the smallest code point it may carry.
  struct SequenceKind {
    uint8_t mask;
    uint8_t pattern;
    size_t length;
    uint32_t minimum;
  };
  static constexpr SequenceKind kKinds[] = {
      {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const uint8_t lead = byte(i);
  const SequenceKind* kind = nullptr;
  for (const SequenceKind& candidate : kKinds) {
    // The patterns exclude each other, so at most one kind matches; 0x80 to 0xBF and 0xF8 to 0xFF
    // match none.
    if ((lead & candidate.mask) == candidate.pattern) kind = &candidate;
  }
  if (kind == nullptr) return 0;
  const size_t length = kind->length;
  const uint32_t minimum = kind->minimum;
  // The inverted mask leaves the payload bits: 0xE2 gives 2, and the bytes 0x82 0xAC then make it
  // 0x20AC.
  uint32_t value = lead & static_cast<uint8_t>(~kind->mask);
  // Keeps the loop below inside the text; as i is a valid index, the subtraction cannot wrap.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // 0xC0 0xAF decodes to 0x2F, below the two-byte minimum of 0x80, so it is refused as overlong.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

}  // namespace

void AppendJsonString(const std::string& text, std::string* out) {
  out->push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // Must come before the printable range, which also contains the quote and the backslash.
    if (const char* escape = ShortEscape(c)) {
      out->append(escape);
      ++i;
    } else if (c >= 0x20 && c <= 0x7E) {
      out->push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x80) {
      AppendUnicodeEscape(c, out);  // Other control characters and DEL.
      ++i;
    } else {
      uint32_t code_point = 0;
      const size_t length = DecodeUtf8Sequence(text, i, &code_point);
      if (length == 0) {
        out->append("\\x");
        AppendHex(c, 2, out);
        ++i;
      } else if (code_point <= 0xFFFF) {
        AppendUnicodeEscape(code_point, out);
        i += length;
      } else {
        // The offset has at most 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, whose
        // halves 0x3D and 0x200 give D83D and DE00.
        const uint32_t offset = code_point - 0x10000;
        AppendUnicodeEscape(0xD800 + (offset >> 10), out);
        AppendUnicodeEscape(0xDC00 + (offset & 0x3FF), out);
        i += length;
      }
    }
  }
  out->push_back('"');
}

std::string BuildHeartbeatJson(const StoredHeartbeats& record) {
  std::string json = "{\"heartbeats\":[";
  bool first_agent = true;
  for (const auto& entry : record.dates_by_agent) {
    // The comma goes before each entry but the first, so an empty record gives a bare [].
    if (!first_agent) json.push_back(',');
    first_agent = false;
    json.append("{\"agent\":");
    AppendJsonString(entry.first, &json);
    json.append(",\"dates\":[");
    bool first_date = true;
    for (const std::string& date : entry.second) {
      if (!first_date) json.push_back(',');
      first_date = false;
      AppendJsonString(date, &json);
    }
    json.append("]}");
  }
  json.append("],\"version\":\"2\"}");
  return json;
}

}  // namespace heartbeat
}  // namespace cairn
