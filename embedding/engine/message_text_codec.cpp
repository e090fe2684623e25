// DescribeMessage with the codec library: the decoded standard-codec value, else hex.
#include <cstdio>
#include <string>

#include "flutter/encodable_value.h"
#include "flutter/standard_message_codec.h"
#include "hex.h"
#include "message_text.h"

namespace orvane_engine {
namespace {

constexpr size_t kMaxDescription = 240;
constexpr size_t kShownBytes = 48;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Number(double value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

template <typename List, typename Format>
std::string DescribeList(const List& list, Format format) {
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ", ";
    text += format(list[i]);
    if (text.size() > kMaxDescription) break;
  }
  return text + "]";
}

std::string Describe(const flutter::EncodableValue& value) {
  using flutter::EncodableList;
  using flutter::EncodableMap;
  using flutter::EncodableValue;
  if (value.IsNull()) return "null";
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return Number(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return Quoted(*s);
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
    return "bytes " + HexOrDash(bytes->data(), bytes->size());
  }
  if (const auto* list = std::get_if<std::vector<int32_t>>(&value)) {
    return DescribeList(*list, [](int32_t v) { return std::to_string(v); });
  }
  if (const auto* list = std::get_if<std::vector<int64_t>>(&value)) {
    return DescribeList(*list, [](int64_t v) { return std::to_string(v); });
  }
  if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    return DescribeList(*list, [](double v) { return Number(v); });
  }
  if (const auto* list = std::get_if<std::vector<float>>(&value)) {
    return DescribeList(*list, [](float v) { return Number(v); });
  }
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    return DescribeList(*list, [](const EncodableValue& v) { return Describe(v); });
  }
  if (const auto* map = std::get_if<EncodableMap>(&value)) {
    std::string text = "{";
    for (const auto& [key, entry] : *map) {
      if (text.size() > 1) text += ", ";
      text += Describe(key) + ": " + Describe(entry);
      if (text.size() > kMaxDescription) break;
    }
    return text + "}";
  }
  return "(custom value)";
}

}  // namespace

std::string DescribeMessage(const uint8_t* data, size_t size) {
  if (size == 0) return "(empty)";
  const std::unique_ptr<flutter::EncodableValue> value =
      flutter::StandardMessageCodec::GetInstance().DecodeMessage(data, size);
  std::string text;
  if (value != nullptr) {
    text = Describe(*value);
  } else {
    text = HexOrDash(data, size < kShownBytes ? size : kShownBytes);
    if (size > kShownBytes) text += "...";
    text += " (" + std::to_string(size) + " bytes)";
  }
  if (text.size() > kMaxDescription) text = text.substr(0, kMaxDescription) + "...";
  return text;
}

}  // namespace orvane_engine
