// The local application data folder ($XDG_DATA_HOME, else $HOME/.local/share) and directory
// creation over mkdir / stat.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

#include "platform/app_data_dir_backend.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace internal {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string Utf8Path(const std::u16string& path) { return NativeToUtf8(path); }

}  // namespace

int32_t LocalAppDataFolder(std::u16string* folder) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // An empty or relative value counts as unset, as the XDG rules ask, and HOME is tried next.
  if (IsAbsolute(data_home)) {
    *folder = Utf8ToNative(data_home);
    return 0;
  }
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) {
    *folder = Utf8ToNative(std::string(home) + "/.local/share");
    return 0;
  }
  return kFolderNotFoundCode;
}

CreateDirectoryResult CreateOneDirectory(const std::u16string& path) {
  // Makes one level only, so a missing parent ends as kFailed; the umask narrows 0777.
  if (mkdir(Utf8Path(path).c_str(), 0777) == 0) return CreateDirectoryResult::kCreated;
  return errno == EEXIST ? CreateDirectoryResult::kAlreadyExists : CreateDirectoryResult::kFailed;
}

// lstat looks at the link itself, where stat would follow it; a path that does not exist gives
// false, so levels not yet created pass the link check.
bool IsLinkOrReparsePoint(const std::u16string& path) {
  struct stat status;
  return lstat(Utf8Path(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// stat follows links, so a link to a directory counts as kDirectory and a dangling one as
// kUnavailable.
PathKind GetPathKind(const std::u16string& path) {
  struct stat status;
  if (stat(Utf8Path(path).c_str(), &status) != 0) return PathKind::kUnavailable;
  return S_ISDIR(status.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

}  // namespace internal
}  // namespace cairn
