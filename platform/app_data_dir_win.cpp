// The local application data folder and directory creation over the Win32 shell and file APIs;
// folders are made and examined through their extended-length form (long_path_win.h), so a
// folder of any length works.
#include <windows.h>
// After <windows.h>, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/app_data_dir_backend.h"
#include "platform/long_path_win.h"

namespace cairn {
namespace internal {

// The folder, asked of the shell once: it is the same for the whole run, and the start-up
// asks for it four times (the log file's folder and the crash dumps', each made and then
// checked for links), each a registry read under the shell's lock. Only a success is kept; a
// failure is asked again.
int32_t LocalAppDataFolder(std::u16string* folder) {
  static SRWLOCK lock = SRWLOCK_INIT;
  static std::u16string* known = nullptr;  // guarded by lock; set once, never destroyed
  ::AcquireSRWLockShared(&lock);
  const bool asked = known != nullptr;
  if (asked) *folder = *known;
  ::ReleaseSRWLockShared(&lock);
  if (asked) return 0;

  PWSTR buffer = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &buffer);
  if (SUCCEEDED(result)) *folder = reinterpret_cast<const char16_t*>(buffer);
  // The buffer is ours to free whether or not the call succeeded.
  CoTaskMemFree(buffer);
  if (!SUCCEEDED(result)) return static_cast<int32_t>(result);
  ::AcquireSRWLockExclusive(&lock);
  if (known == nullptr) known = new std::u16string(*folder);
  ::ReleaseSRWLockExclusive(&lock);
  return 0;
}

CreateDirectoryResult CreateOneDirectory(const std::u16string& path) {
  if (LongPathCreateDirectory(path)) {
    return CreateDirectoryResult::kCreated;
  }
  return GetLastError() == ERROR_ALREADY_EXISTS ? CreateDirectoryResult::kAlreadyExists
                                                : CreateDirectoryResult::kFailed;
}

bool IsLinkOrReparsePoint(const std::u16string& path) {
  const DWORD attributes = LongPathGetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

PathKind GetPathKind(const std::u16string& path) {
  const DWORD attributes = LongPathGetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kUnavailable;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kOther;
}

}  // namespace internal
}  // namespace cairn
