// NativeToUtf8 and Utf8ToNative: the size query, the conversion into a zeroed buffer one unit
// larger than needed, and the checks of the result, over the platform converters.

#include "platform/text_conversion.h"

#include <limits>

#include "platform/text_conversion_backend.h"

namespace cairn {
namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Converts `length` units of `text` to OutString with `convert`; `name` and `converter` name
// the operation in the error texts.
template <typename OutString, typename InChar, typename Converter>
OutString ConvertText(const InChar* text, int64_t length, Converter convert, const char* name,
                      const char* converter, std::string* error) {
  if (length == 0) return OutString();
  if (length < 0 || length > std::numeric_limits<int32_t>::max()) {
    // A negative length would mean "up to a NUL" to the platform converter, and a longer text
    // would be cut; neither gives the caller the text it passed.
    SetError(error, std::string(name) + " failed with code " +
                        std::to_string(internal::kErrorInvalidParameter));
    return OutString();
  }
  const int32_t count = convert(text, static_cast<int32_t>(length), nullptr, 0);
  if (count <= 0) {
    SetError(error, std::string(name) + " failed with code " +
                        std::to_string(internal::LastConversionError()));
    return OutString();
  }
  OutString result(static_cast<size_t>(count) + 1, 0);
  const int32_t written = convert(text, static_cast<int32_t>(length), &result[0], count);
  if (written <= 0 || written > count || result[count] != 0) {
    SetError(error,
             std::string(name) + " failed: " + converter + " returned " + std::to_string(written));
    return OutString();
  }
  result.resize(static_cast<size_t>(written));
  return result;
}

}  // namespace

std::string NativeToUtf8(const char16_t* text, int32_t length, std::string* error) {
  return ConvertText<std::string>(text, length, internal::ConvertUtf16ToUtf8, "NativeToUtf8",
                                  "WideCharToMultiByte", error);
}

std::u16string Utf8ToNative(const std::string& text, std::string* error) {
  return ConvertText<std::u16string>(text.data(), static_cast<int64_t>(text.size()),
                                     internal::ConvertUtf8ToUtf16, "Utf8ToNative",
                                     "MultiByteToWideChar", error);
}

}  // namespace cairn
