#ifndef PLATFORM_TEXT_CONVERSION_H_
#define PLATFORM_TEXT_CONVERSION_H_

#include <cstdint>
#include <string>

namespace cairn {

// The platform's native text is UTF-16 (wchar_t on Windows). It is carried as std::u16string on
// every platform so that portable code can build native paths.
//
// Both conversions behave like the Windows converters with flags 0: malformed input is replaced
// by U+FFFD rather than refused. On failure they return an empty string and, when `error` is not
// null, store the reason in *error; on success *error is left untouched.

// Converts `length` UTF-16 code units at `text` to UTF-8. A length of 0 gives an empty string; a
// negative length is refused ("NativeToUtf8 failed with code 87").
std::string NativeToUtf8(const char16_t* text, int32_t length, std::string* error = nullptr);
inline std::string NativeToUtf8(const std::u16string& text, std::string* error = nullptr) {
  return NativeToUtf8(text.data(), static_cast<int32_t>(text.size()), error);
}

// Converts UTF-8 `text` to UTF-16. A text longer than 2147483647 bytes is refused
// ("Utf8ToNative failed with code 87") rather than cut.
std::u16string Utf8ToNative(const std::string& text, std::string* error = nullptr);

}  // namespace cairn

#endif  // PLATFORM_TEXT_CONVERSION_H_
