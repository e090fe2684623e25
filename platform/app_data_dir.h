#ifndef PLATFORM_APP_DATA_DIR_H_
#define PLATFORM_APP_DATA_DIR_H_

#include <string>

namespace cairn {

// AppDataDir
//
// Returns the per-user local application data folder (Windows: the LocalAppData known folder;
// elsewhere $XDG_DATA_HOME, else $HOME/.local/share) followed by "/" and `app_name`, in UTF-8.
// The folder keeps the platform's separators; the joints below it are forward slashes.
//
// With `create` set, `app_name` is split at "/" (empty pieces dropped) and each level is created
// in turn; a name made only of slashes yields the folder itself.
//
// On failure returns an empty string and, when `error` is not null, stores the reason in *error.
// On success *error is left untouched. Never throws, never logs; safe from any thread.
std::string AppDataDir(const char* app_name, bool create = false, std::string* error = nullptr);

// AppDataDirWithoutLinks
//
// AppDataDir, for a folder the program writes into and removes from: fails, with the level
// named in *error, when any level of `app_name` below the local application data folder is a
// symbolic link, a junction or any other reparse point (another program of the same user
// could otherwise point the program's writes and removals at a folder it does not own).
// Without `create`, levels that do not exist yet are fine.
std::string AppDataDirWithoutLinks(const char* app_name, bool create = false,
                                   std::string* error = nullptr);

// Creates one directory level at `path`. True when it was created or already is a directory.
// On failure stores "Could not create directory <path>" (plus ": non-directory already exists"
// when a non-directory stands there) in *error when `error` is not null.
bool EnsureDirectoryExists(const std::u16string& path, std::string* error = nullptr);

// Test hook: while `folder` (UTF-8) is not empty, AppDataDir uses it in place of the platform's
// local application data folder; an empty string restores the platform's. Not thread-safe with
// concurrent AppDataDir calls; tests set it before starting work.
void SetLocalAppDataFolderForTesting(const std::string& folder);

}  // namespace cairn

#endif  // PLATFORM_APP_DATA_DIR_H_
