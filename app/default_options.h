#ifndef APP_DEFAULT_OPTIONS_H_
#define APP_DEFAULT_OPTIONS_H_

#include <cstddef>
#include <string>

#include "app/app_options.h"

namespace cairn {

// The default configuration files, tried in this order. The configuration path prefix is empty,
// so both are resolved against the process's current working directory.
inline constexpr const char* kDefaultConfigFileNames[] = {"cairn-services-desktop.json",
                                                          "cairn-services.json"};

// A configuration file larger than this is treated as missing; the cap bounds the one allocation
// that holds the whole file.
inline constexpr size_t kMaxConfigFileSize = 512000;

// CompleteRequiredFields
//
// Returns true at once when app_id, api_key and project_id are all non-empty: the file system is
// not touched. Otherwise loads the default configuration into a fresh record
// (LoadDefaultOptions) and copies app_id, api_key and project_id from it, each only into an empty
// field of `options`; no other field is touched and non-empty fields are never replaced.
// When a file completed them, logs at Info "App options completed from <full path of the file>"
// (once per completion), so a reader of the log sees where the options came from.
// Returns true when all three are non-empty afterwards; otherwise logs the Error
// "App ID, API key, and Project ID must be specified in App options." and returns false.
//
// `options` must not be null. Runs on the caller's thread; holds no lock.
bool CompleteRequiredFields(AppOptions* options);

// LoadDefaultOptions
//
// Tries ReadConfigFile on each of kDefaultConfigFileNames in order, all into `options`, and
// returns `options` as soon as one succeeds. When none does, logs the Error
// "Unable to load Cairn app options ([<names joined by ", ">] are missing or malformed)" and
// returns nullptr; fields written by failed attempts stay written. On success stores the path
// of the file read (as tried, relative to the working directory) in *path_read when that is
// not null.
AppOptions* LoadDefaultOptions(AppOptions* options, std::string* path_read = nullptr);

// ReadConfigFile
//
// Reads the whole file at `path` (UTF-8) and maps it onto `options` with ParseJsonConfig.
// Returns true when the file was read and parsed. Returns false, logging nothing for the file
// itself, when it is missing, cannot be opened, is not a regular file, is larger than
// kMaxConfigFileSize bytes or cannot be read whole; a path that does not convert to the
// platform's UTF-16 logs the Error "Can't convert path '<path>' to UTF-16: <reason>".
// The file is opened in binary mode with sharing allowed. `path` must not be null.
bool ReadConfigFile(const char* path, AppOptions* options);

}  // namespace cairn

#endif  // APP_DEFAULT_OPTIONS_H_
