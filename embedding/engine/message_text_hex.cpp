// DescribeMessage without the codec library: the bytes in hex.
#include "hex.h"
#include "message_text.h"

namespace orvane_engine {

std::string DescribeMessage(const uint8_t* data, size_t size) {
  if (size == 0) return "(empty)";
  constexpr size_t kShownBytes = 48;
  std::string text = HexOrDash(data, size < kShownBytes ? size : kShownBytes);
  if (size > kShownBytes) text += "...";
  text += " (" + std::to_string(size) + " bytes)";
  return text;
}

}  // namespace orvane_engine
