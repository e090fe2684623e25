#include <windows.h>

#include "app/testing/unopenable_file_for_testing.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace testing {

UnopenableFile::UnopenableFile(const std::string& path) {
  const std::u16string native_path = Utf8ToNative(path);
  // Share mode 0: every other open of the file fails with a sharing violation until closed.
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native_path.c_str()), GENERIC_READ,
                              0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  handle_ = handle;
  ok_ = true;
}

UnopenableFile::~UnopenableFile() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace testing
}  // namespace cairn
