/*
 * Opens a configuration file on Windows by its UTF-16 path, handing the stream back only for a
 * regular file, and resolves a path to its full form for log messages.
 */
#include <windows.h>
// After <windows.h>.
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "app/config_file.h"
#include "platform/text_conversion.h"

namespace cairn {

std::FILE* OpenConfigFile(const char* /*utf8_path*/, const std::u16string& native_path) {
  const wchar_t* path = reinterpret_cast<const wchar_t*>(native_path.c_str());
  // _SH_DENYNO: other processes may keep reading and writing the file while it is read.
  std::FILE* file = _wfsopen(path, L"rb", _SH_DENYNO);
  if (file == nullptr) return nullptr;
  struct _stat64 status;
  // Asked of the open descriptor, so the answer concerns the very file that is returned.
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

std::string ConfigFileFullPath(const std::string& utf8_path) {
  std::string error;
  const std::u16string native = Utf8ToNative(utf8_path, &error);
  if (!error.empty()) return utf8_path;
  const wchar_t* path = reinterpret_cast<const wchar_t*>(native.c_str());
  const DWORD size = ::GetFullPathNameW(path, 0, nullptr, nullptr);
  if (size == 0) return utf8_path;
  std::u16string full(size, u'\0');
  const DWORD length =
      ::GetFullPathNameW(path, size, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  // The first call counts the terminating NUL, the second does not: C:\a gives 5, then 4. A length
  // of at least size means the path outgrew the buffer in between.
  if (length == 0 || length >= size) return utf8_path;
  full.resize(length);
  const std::string result = NativeToUtf8(full, &error);
  return error.empty() ? result : utf8_path;
}

}  // namespace cairn
