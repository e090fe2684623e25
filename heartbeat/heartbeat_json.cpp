#include "heartbeat/heartbeat_json.h"

#include <cstdint>

namespace cairn {
namespace heartbeat {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(uint32_t value, int digits, std::string* out) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

void AppendUnicodeEscape(uint32_t code_unit, std::string* out) {
  out->append("\\u");
  AppendHex(code_unit, 4, out);
}

// Decodes the UTF-8 sequence starting at text[i]. On success returns its length (2 to 4) and
// stores the code point; returns 0 when the bytes there are not a well-formed sequence.
size_t DecodeUtf8Sequence(const std::string& text, size_t i, uint32_t* code_point) {
  const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
  const uint8_t lead = byte(i);
  size_t length;
  uint32_t value;
  uint32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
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
    switch (c) {
      case '"': out->append("\\\""); ++i; continue;
      case '\\': out->append("\\\\"); ++i; continue;
      case '\b': out->append("\\b"); ++i; continue;
      case '\f': out->append("\\f"); ++i; continue;
      case '\n': out->append("\\n"); ++i; continue;
      case '\r': out->append("\\r"); ++i; continue;
      case '\t': out->append("\\t"); ++i; continue;
      default: break;
    }
    if (c >= 0x20 && c <= 0x7E) {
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
