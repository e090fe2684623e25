#ifndef PLATFORM_LONG_PATH_WIN_H_
#define PLATFORM_LONG_PATH_WIN_H_

// Win32 file and folder calls at any path length (Windows only).
//
// Windows refuses a path of MAX_PATH (260) characters or more, and a new folder's path of 248
// or more, unless the path is in the extended-length form ("\\?\C:\folder\file",
// "\\?\UNC\server\share\file"), or the program declares itself long-path aware (the runner's
// manifest does) and the machine allows it (LongPathsEnabled, off by default). The calls below
// take a full path in any form, with '/' or '\' separators as the store and the app data folder
// build them, and hand Windows its extended-length form, made in one place: ExtendedLengthPath.
//
// Strict mode: Wine accepts long paths in every form, so a test under Wine would pass where
// Windows fails. With the environment variable CAIRN_STRICT_WIN32_PATHS set to 1 (cmake/wine/wine-run
// sets it for every program of the build it runs), these calls refuse, before reaching the
// system, every path that Windows would refuse for its length, with the error Windows gives
// (ERROR_PATH_NOT_FOUND; ERROR_FILENAME_EXCED_RANGE for a new folder).
//
// No state besides the strict mode, read once; safe from any thread. Errors are reported as the
// Win32 calls report them (return value and GetLastError).

#include <windows.h>

#include <string>

namespace cairn {

// The extended-length form of `path`: first made full and normal as Windows itself would
// (GetFullPathNameW: '/' becomes '\', "." and ".." are resolved, trailing spaces and dots of
// the last name are dropped), then prefixed with "\\?\" ("\\?\UNC\" for "\\server\share"), so
// it names the file the plain form names, at any length. A path already starting with "\\?\"
// or "\\.\" is returned unchanged; so is one GetFullPathNameW cannot resolve.
std::u16string ExtendedLengthPath(const std::u16string& path);

// True when CAIRN_STRICT_WIN32_PATHS=1 was in the environment when first asked.
bool StrictWin32PathsEnabled();

// False, with `error` as the last error, when strict mode is on and `win32_path` (as it would
// be handed to Windows) is at least `limit` characters long and not in extended-length form.
bool StrictWin32PathCheck(const std::u16string& win32_path, size_t limit, DWORD error);

// The Win32 calls of the same names, through ExtendedLengthPath and StrictWin32PathCheck.
HANDLE LongPathCreateFile(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags);
BOOL LongPathMoveFile(const std::u16string& from, const std::u16string& to, DWORD flags);
BOOL LongPathDeleteFile(const std::u16string& path);
// Removes the file `path` through a handle of the file itself: opened without following a
// link, refused (FALSE, ERROR_ACCESS_DENIED) when what stands there is a directory or a reparse
// point, and deleted through that handle, so what is removed is what was checked.
BOOL LongPathDeleteFileByHandle(const std::u16string& path);
HANDLE LongPathFindFirstFile(const std::u16string& pattern, WIN32_FIND_DATAW* entry);
BOOL LongPathGetFileAttributesEx(const std::u16string& path, WIN32_FILE_ATTRIBUTE_DATA* data);
DWORD LongPathGetFileAttributes(const std::u16string& path);
BOOL LongPathCreateDirectory(const std::u16string& path);

}  // namespace cairn

#endif  // PLATFORM_LONG_PATH_WIN_H_
