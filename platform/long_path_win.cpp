/*
 * Runs Win32 file calls on paths of any length. The path-taking calls first turn their path into
 * the extended-length form, then pass the result through the strict-mode check, and only then
 * reach Windows; a refused path returns the call's own failure value with the last error already
 * set. Deleting by handle builds on the file-opening call and so inherits both steps. The only
 * state kept is the strict-mode flag, fixed at its first use.
 */
#include "platform/long_path_win.h"

#include <cstdlib>

namespace cairn {
namespace {

// What Windows refuses without the extended-length prefix: a path of MAX_PATH characters or
// more (the limit counts the terminating null), a new folder's path of MAX_PATH - 12 or more
// (room for an 8.3 name inside it).
constexpr size_t kPathLimit = MAX_PATH;
constexpr size_t kNewFolderLimit = MAX_PATH - 12;

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

bool IsExtendedLength(const std::u16string& path) {
  return StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\");
}

}  // namespace

std::u16string ExtendedLengthPath(const std::u16string& path) {
  if (path.empty() || IsExtendedLength(path)) return path;
  // With no buffer the call returns the size needed including the terminating null, while the
  // second call returns the length without it: "C:/a" gives 5, then 4.
  const DWORD needed = ::GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::u16string full(needed, u'\0');
  const DWORD length =
      ::GetFullPathNameW(Wide(path), needed, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  // A result that no longer fits, as when another thread changes the current directory between the
  // two calls, falls back to the path as given.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (IsExtendedLength(full)) return full;
  // The two leading backslashes are dropped because the prefix replaces them: "\\server\share"
  // becomes "\\?\UNC\server\share".
  if (StartsWith(full, u"\\\\")) return u"\\\\?\\UNC\\" + full.substr(2);
  return u"\\\\?\\" + full;
}

bool StrictWin32PathsEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("CAIRN_STRICT_WIN32_PATHS");
    // Only the exact value "1" turns the mode on; "10" or "true" leaves it off.
    return value != nullptr && value[0] == '1' && value[1] == '\0';
  }();
  return enabled;
}

bool StrictWin32PathCheck(const std::u16string& win32_path, size_t limit, DWORD error) {
  // The size leaves out the terminating null, so with a limit of 260 a path of 259 characters
  // passes and one of 260 is refused. After ExtendedLengthPath, the paths that can still be
  // refused are those it returned without the "\\?\" prefix: device paths and ones it could not
  // resolve.
  if (!StrictWin32PathsEnabled() || win32_path.size() < limit ||
      StartsWith(win32_path, u"\\\\?\\")) {
    return true;
  }
  ::SetLastError(error);
  return false;
}

HANDLE LongPathCreateFile(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  const std::u16string win32_path = ExtendedLengthPath(path);
  if (!StrictWin32PathCheck(win32_path, kPathLimit, ERROR_PATH_NOT_FOUND)) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(Wide(win32_path), access, share, nullptr, disposition, flags, nullptr);
}

BOOL LongPathDeleteFileByHandle(const std::u16string& path) {
  HANDLE file = LongPathCreateFile(path, DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  BY_HANDLE_FILE_INFORMATION information;
  BOOL deleted = FALSE;
  // Stands when the attributes cannot be read or show a directory or reparse point, since no
  // deletion is then tried.
  DWORD error = ERROR_ACCESS_DENIED;
  if (::GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    // This marks the open file for deletion; the name goes away once the handles to it are closed.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    deleted = ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                           sizeof(disposition));
    // Saved before CloseHandle, which may overwrite the last error, and put back below if the
    // deletion failed.
    error = ::GetLastError();
  }
  ::CloseHandle(file);
  if (!deleted) ::SetLastError(error);
  return deleted;
}

BOOL LongPathMoveFile(const std::u16string& from, const std::u16string& to, DWORD flags) {
  const std::u16string win32_from = ExtendedLengthPath(from);
  const std::u16string win32_to = ExtendedLengthPath(to);
  // Both paths are checked before the move, so a refusal of either leaves the source where it was.
  if (!StrictWin32PathCheck(win32_from, kPathLimit, ERROR_PATH_NOT_FOUND) ||
      !StrictWin32PathCheck(win32_to, kPathLimit, ERROR_PATH_NOT_FOUND)) {
    return FALSE;
  }
  return ::MoveFileExW(Wide(win32_from), Wide(win32_to), flags);
}

BOOL LongPathDeleteFile(const std::u16string& path) {
  const std::u16string win32_path = ExtendedLengthPath(path);
  if (!StrictWin32PathCheck(win32_path, kPathLimit, ERROR_PATH_NOT_FOUND)) return FALSE;
  return ::DeleteFileW(Wide(win32_path));
}

HANDLE LongPathFindFirstFile(const std::u16string& pattern, WIN32_FIND_DATAW* entry) {
  const std::u16string win32_pattern = ExtendedLengthPath(pattern);
  if (!StrictWin32PathCheck(win32_pattern, kPathLimit, ERROR_PATH_NOT_FOUND)) {
    return INVALID_HANDLE_VALUE;
  }
  return ::FindFirstFileW(Wide(win32_pattern), entry);
}

BOOL LongPathGetFileAttributesEx(const std::u16string& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  const std::u16string win32_path = ExtendedLengthPath(path);
  if (!StrictWin32PathCheck(win32_path, kPathLimit, ERROR_PATH_NOT_FOUND)) return FALSE;
  return ::GetFileAttributesExW(Wide(win32_path), GetFileExInfoStandard, data);
}

DWORD LongPathGetFileAttributes(const std::u16string& path) {
  const std::u16string win32_path = ExtendedLengthPath(path);
  if (!StrictWin32PathCheck(win32_path, kPathLimit, ERROR_PATH_NOT_FOUND)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(Wide(win32_path));
}

BOOL LongPathCreateDirectory(const std::u16string& path) {
  const std::u16string win32_path = ExtendedLengthPath(path);
  // A new folder has the lower limit, 248 instead of 260, and its own error code.
  if (!StrictWin32PathCheck(win32_path, kNewFolderLimit, ERROR_FILENAME_EXCED_RANGE)) {
    return FALSE;
  }
  return ::CreateDirectoryW(Wide(win32_path), nullptr);
}

}  // namespace cairn
