// The UTF-8 converters of Win32 (code page CP_UTF8, flags 0, explicit lengths).
#include <windows.h>

#include "platform/text_conversion_backend.h"

namespace cairn {
namespace internal {

int32_t ConvertUtf16ToUtf8(const char16_t* text, int32_t length, char* out, int32_t capacity) {
  return WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWCH>(text), length, out, capacity,
                             nullptr, nullptr);
}

int32_t ConvertUtf8ToUtf16(const char* text, int32_t length, char16_t* out, int32_t capacity) {
  return MultiByteToWideChar(CP_UTF8, 0, text, length, reinterpret_cast<LPWSTR>(out), capacity);
}

uint32_t LastConversionError() { return GetLastError(); }

}  // namespace internal
}  // namespace cairn
