// AppDataDir and EnsureDirectoryExists over the per-platform primitives of
// app_data_dir_backend.h. Stateless apart from the test override of the folder.

#include "platform/app_data_dir.h"

#include <cstring>
#include <mutex>

#include "platform/app_data_dir_backend.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace {

std::mutex& FolderOverrideMutex() {
  static std::mutex* mutex = new std::mutex;  // Never destroyed: usable until the process ends.
  return *mutex;
}

std::string& FolderOverride() {  // Guarded by FolderOverrideMutex().
  static std::string* folder = new std::string;
  return *folder;
}

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// The platform's folder, or the test override when one is set.
int32_t FindLocalAppDataFolder(std::u16string* folder) {
  {
    std::lock_guard<std::mutex> lock(FolderOverrideMutex());
    if (!FolderOverride().empty()) {
      *folder = Utf8ToNative(FolderOverride());
      return 0;
    }
  }
  return internal::LocalAppDataFolder(folder);
}

}  // namespace

std::string AppDataDir(const char* app_name, bool create, std::string* error) {
  if (app_name == nullptr || app_name[0] == '\0') {
    SetError(error, "AppDataDir failed: no app_name provided");
    return std::string();
  }
  if (std::strchr(app_name, '\\') != nullptr) {
    SetError(error, "AppDataDir failed: app_name should not contain backward slashes");
    return std::string();
  }

  std::u16string path;
  const int32_t code = FindLocalAppDataFolder(&path);
  if (code != 0) {
    SetError(error, "Failed to find the local application data directory (error code: " +
                        std::to_string(code) + ")");
    return std::string();
  }
  if (path.empty()) return std::string();

  const std::string name(app_name);
  if (create) {
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      if (end > start) {
        path += u'/';
        path += Utf8ToNative(name.substr(start, end - start));
        if (!EnsureDirectoryExists(path, error)) return std::string();
      }
      start = end + 1;
    }
    return NativeToUtf8(path, error);
  }

  const std::u16string native_name = Utf8ToNative(name, error);
  if (native_name.empty()) return std::string();
  path += u'/';
  path += native_name;
  return NativeToUtf8(path, error);
}

// False, with the level named in *error, when a level of `folder` below the local application
// data folder is a link or reparse point. Levels that do not exist are fine.
bool HasNoLinkBelowLocalAppData(const std::string& folder, std::string* error) {
  std::u16string base;
  if (FindLocalAppDataFolder(&base) != 0) return false;
  const std::u16string native = Utf8ToNative(folder);
  if (native.size() <= base.size() || native.compare(0, base.size(), base) != 0) {
    SetError(error, "AppDataDir failed: " + folder +
                        " is not under the local application data folder");
    return false;
  }
  // Each level below the base in turn: "<base>/a", "<base>/a/b", ...
  for (size_t at = base.size() + 1; at <= native.size(); ++at) {
    if (at != native.size() && native[at] != u'/') continue;
    const std::u16string level = native.substr(0, at);
    if (internal::IsLinkOrReparsePoint(level)) {
      SetError(error, "Refusing the folder " + NativeToUtf8(level) +
                          ": a link or reparse point stands where a folder of the program belongs");
      return false;
    }
  }
  return true;
}

std::string AppDataDirWithoutLinks(const char* app_name, bool create, std::string* error) {
  // Checked before anything is created (never a folder made through a link), and after.
  const std::string folder = AppDataDir(app_name, /*create=*/false, error);
  if (folder.empty() || !HasNoLinkBelowLocalAppData(folder, error)) return std::string();
  if (!create) return folder;
  const std::string created = AppDataDir(app_name, /*create=*/true, error);
  if (created.empty() || !HasNoLinkBelowLocalAppData(created, error)) return std::string();
  return created;
}

bool EnsureDirectoryExists(const std::u16string& path, std::string* error) {
  using internal::CreateDirectoryResult;
  using internal::PathKind;
  const CreateDirectoryResult result = internal::CreateOneDirectory(path);
  if (result == CreateDirectoryResult::kCreated) return true;
  if (result == CreateDirectoryResult::kAlreadyExists) {
    switch (internal::GetPathKind(path)) {
      case PathKind::kDirectory:
        return true;
      case PathKind::kOther:
        SetError(error, "Could not create directory " + NativeToUtf8(path) +
                            ": non-directory already exists");
        return false;
      case PathKind::kUnavailable:
        break;
    }
  }
  SetError(error, "Could not create directory " + NativeToUtf8(path));
  return false;
}

void SetLocalAppDataFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderOverrideMutex());
  FolderOverride() = folder;
}

}  // namespace cairn
