#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "app/config_file.h"

namespace cairn {

std::FILE* OpenConfigFile(const char* /*utf8_path*/, const std::u16string& native_path) {
  const wchar_t* path = reinterpret_cast<const wchar_t*>(native_path.c_str());
  // _SH_DENYNO: other processes may keep reading and writing the file while it is read.
  std::FILE* file = _wfsopen(path, L"rb", _SH_DENYNO);
  if (file == nullptr) return nullptr;
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace cairn
