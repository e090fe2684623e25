#ifndef PLATFORM_TEXT_CONVERSION_BACKEND_H_
#define PLATFORM_TEXT_CONVERSION_BACKEND_H_

// The platform converters behind text_conversion.cpp, with the contract of the Windows UTF-8
// converters called with flags 0: malformed input becomes U+FFFD. Each returns the number of
// units written, or with `capacity` 0 the number needed (and writes nothing); 0 means failure,
// with the reason in LastConversionError(). REQUIRES: length > 0. Internal to platform/.

#include <cstdint>

namespace cairn {
namespace internal {

// Windows error codes, used by every backend so that error texts are alike.
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;

int32_t ConvertUtf16ToUtf8(const char16_t* text, int32_t length, char* out, int32_t capacity);
int32_t ConvertUtf8ToUtf16(const char* text, int32_t length, char16_t* out, int32_t capacity);

// The reason for the calling thread's last failed conversion.
uint32_t LastConversionError();

}  // namespace internal
}  // namespace cairn

#endif  // PLATFORM_TEXT_CONVERSION_BACKEND_H_
