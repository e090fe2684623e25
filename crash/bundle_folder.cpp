/*
 * Finds the directory of the running executable and converts paths between the wide, UTF-16 and
 * UTF-8 strings that the crash code passes around.
 */
#include "crash/bundle_folder.h"

#include <windows.h>

#include "platform/text_conversion.h"

std::wstring BundleFolder() {
  // The extended-length limit: a bundle folder may be longer than MAX_PATH.
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  // A result as long as the buffer means the path was cut off, so it is refused like a failure.
  if (length == 0 || length >= path.size()) return L".";
  path.resize(length);
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

std::u16string NativeOf(const std::wstring& path) {
  return std::u16string(path.begin(), path.end());
}

std::wstring WideOf(const std::u16string& path) { return std::wstring(path.begin(), path.end()); }

std::string Utf8Of(const std::wstring& path) { return cairn::NativeToUtf8(NativeOf(path)); }
