// DescribeMessage with the codec library: the decoded standard-codec value, else hex.
//
// Messages are decoded with a serializer that also accepts custom values (type bytes 128 and
// up) as long as each holds one standard value, the form every custom type of the host's
// channels takes. The stand-in does not know what a custom type means; it shows the type byte
// and the content: #129["name", null].
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "flutter/encodable_value.h"
#include "flutter/standard_codec_serializer.h"
#include "flutter/standard_message_codec.h"
#include "hex.h"
#include "message_text.h"

namespace orvane_engine {
namespace {

// The longest description, in bytes, before the cut ("..." follows). A frame line shows about
// 200 characters, the channel name included.
constexpr size_t kMaxDescription = 240;
// The longest string content shown inside the quotes before its own cut, so that one long
// string does not hide the values after it.
constexpr size_t kMaxString = 64;
// The bytes shown of a byte list, and of a message that does not decode.
constexpr size_t kShownListBytes = 16;
constexpr size_t kShownMessageBytes = 48;

// A custom value as read from a message: its type byte and the one standard value after it.
struct CustomValue {
  uint8_t type;
  flutter::EncodableValue content;
};

// The standard serializer, plus any type byte of 128 and up read as a CustomValue holding the
// next value. Immutable; one process-wide instance.
class DescribingSerializer : public flutter::StandardCodecSerializer {
 public:
  static const DescribingSerializer& GetInstance() {
    static const DescribingSerializer* instance = new DescribingSerializer();
    return *instance;
  }

 protected:
  flutter::EncodableValue ReadValueOfType(uint8_t type,
                                          flutter::ByteStreamReader* stream) const override {
    if (type < 128) return StandardCodecSerializer::ReadValueOfType(type, stream);
    flutter::EncodableValue content = ReadValue(stream);  // counts towards the depth bound
    if (stream->has_error()) return flutter::EncodableValue();
    return flutter::EncodableValue(flutter::CustomEncodableValue(CustomValue{type, content}));
  }
};

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary, so a cut never leaves half a character.
size_t Utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return end;
}

// Builds a description of at most kMaxDescription bytes plus "...". Once past the limit it
// takes nothing more, and the renderers stop walking, so a huge value costs little.
class Description {
 public:
  bool full() const { return text_.size() > kMaxDescription; }

  void Append(std::string_view piece) {
    if (full()) return;
    text_.append(piece.substr(0, kMaxDescription + 1 - text_.size()));
  }

  std::string Finish() && {
    if (!full()) return std::move(text_);
    text_.resize(Utf8Prefix(text_, kMaxDescription));
    return std::move(text_) + "...";
  }

 private:
  std::string text_;
};

std::string Number(double value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The string in double quotes: quotes and backslashes escaped, control characters as \n, \r,
// \t or \xNN, at most kMaxString bytes of content and then "...".
void AppendQuoted(const std::string& text, Description* out) {
  const size_t shown = Utf8Prefix(text, kMaxString);
  std::string quoted = "\"";
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  if (shown < text.size()) quoted += "...";
  out->Append(quoted + "\"");
}

template <typename List, typename Format>
void AppendList(const List& list, Format format, Description* out) {
  out->Append("[");
  for (size_t i = 0; i < list.size() && !out->full(); ++i) {
    if (i > 0) out->Append(", ");
    format(list[i], out);
  }
  out->Append("]");
}

void AppendValue(const flutter::EncodableValue& value, Description* out) {
  using flutter::EncodableList;
  using flutter::EncodableMap;
  using flutter::EncodableValue;
  auto number = [](auto v, Description* text) { text->Append(Number(v)); };
  auto integer = [](auto v, Description* text) { text->Append(std::to_string(v)); };
  if (value.IsNull()) {
    out->Append("null");
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out->Append(*b ? "true" : "false");
  } else if (const auto* i = std::get_if<int32_t>(&value)) {
    out->Append(std::to_string(*i));
  } else if (const auto* i = std::get_if<int64_t>(&value)) {
    out->Append(std::to_string(*i));
  } else if (const auto* d = std::get_if<double>(&value)) {
    out->Append(Number(*d));
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    AppendQuoted(*s, out);
  } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
    const size_t shown = bytes->size() < kShownListBytes ? bytes->size() : kShownListBytes;
    out->Append("bytes " + HexOrDash(bytes->data(), shown));
    if (shown < bytes->size()) out->Append("... (" + std::to_string(bytes->size()) + " bytes)");
  } else if (const auto* list = std::get_if<std::vector<int32_t>>(&value)) {
    AppendList(*list, integer, out);
  } else if (const auto* list = std::get_if<std::vector<int64_t>>(&value)) {
    AppendList(*list, integer, out);
  } else if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    AppendList(*list, number, out);
  } else if (const auto* list = std::get_if<std::vector<float>>(&value)) {
    AppendList(*list, number, out);
  } else if (const auto* list = std::get_if<EncodableList>(&value)) {
    AppendList(*list, AppendValue, out);
  } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
    out->Append("{");
    bool first = true;
    for (auto entry = map->begin(); entry != map->end() && !out->full(); ++entry) {
      if (!first) out->Append(", ");
      first = false;
      AppendValue(entry->first, out);
      out->Append(": ");
      AppendValue(entry->second, out);
    }
    out->Append("}");
  } else if (const auto* custom = std::get_if<flutter::CustomEncodableValue>(&value)) {
    const CustomValue* read = custom->TryGet<CustomValue>();
    if (read == nullptr) {
      out->Append("(custom value)");
      return;
    }
    // A list or map content follows the type directly; anything else goes in parentheses, so
    // that #129(7) cannot read as #1297.
    out->Append("#" + std::to_string(read->type));
    const bool bracketed = std::holds_alternative<EncodableList>(read->content) ||
                           std::holds_alternative<EncodableMap>(read->content);
    if (!bracketed) out->Append("(");
    AppendValue(read->content, out);
    if (!bracketed) out->Append(")");
  }
}

}  // namespace

std::string DescribeMessage(const uint8_t* data, size_t size) {
  if (size == 0) return "(empty)";
  const std::unique_ptr<flutter::EncodableValue> value =
      flutter::StandardMessageCodec::GetInstance(&DescribingSerializer::GetInstance())
          .DecodeMessage(data, size);
  Description text;
  if (value != nullptr) {
    AppendValue(*value, &text);
  } else {
    const size_t shown = size < kShownMessageBytes ? size : kShownMessageBytes;
    text.Append(HexOrDash(data, shown));
    if (shown < size) text.Append("...");
    text.Append(" (" + std::to_string(size) + " bytes)");
  }
  return std::move(text).Finish();
}

}  // namespace orvane_engine
