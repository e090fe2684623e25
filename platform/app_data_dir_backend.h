#ifndef PLATFORM_APP_DATA_DIR_BACKEND_H_
#define PLATFORM_APP_DATA_DIR_BACKEND_H_

// The small platform part of AppDataDir (app_data_dir_win.cpp / app_data_dir_posix.cpp). The
// algorithm and every error text live in app_data_dir.cpp. Internal to platform/.

#include <cstdint>
#include <string>

namespace cairn {
namespace internal {

// The status code of a failed folder look-up when no folder can be named (0x80070002).
inline constexpr int32_t kFolderNotFoundCode = static_cast<int32_t>(0x80070002u);

// Stores the per-user local application data folder in *folder and returns 0, or returns a
// negative status code (HRESULT style) and leaves *folder untouched.
int32_t LocalAppDataFolder(std::u16string* folder);

enum class CreateDirectoryResult { kCreated, kAlreadyExists, kFailed };
// Creates the single directory `path` with default permissions.
CreateDirectoryResult CreateOneDirectory(const std::u16string& path);

enum class PathKind { kUnavailable, kDirectory, kOther };
// What stands at `path`.
PathKind GetPathKind(const std::u16string& path);

// True when `path` itself (not what it points to) is a symbolic link, a junction or another
// reparse point.
bool IsLinkOrReparsePoint(const std::u16string& path);

}  // namespace internal
}  // namespace cairn

#endif  // PLATFORM_APP_DATA_DIR_BACKEND_H_
