#ifndef APP_CONFIG_FILE_H_
#define APP_CONFIG_FILE_H_

#include <cstdio>
#include <string>

namespace cairn {

// OpenConfigFile
//
// Opens a configuration file for reading in binary mode, without denying other readers or
// writers. `utf8_path` and `native_path` name the same file; each backend uses the form its
// operating system takes (Windows the UTF-16 one, POSIX the UTF-8 one).
//
// Returns an open stream owned by the caller (close it with fclose), or nullptr when the file
// does not exist, cannot be opened, or is not a regular file (a folder, a device, a pipe: none
// of these may be waited on or read as a configuration). Never logs; any thread.
std::FILE* OpenConfigFile(const char* utf8_path, const std::u16string& native_path);

// ConfigFileFullPath
//
// The full path (UTF-8) of the configuration file at `utf8_path`, resolved against the working
// directory as opening it would be, with the platform's separators; `utf8_path` itself when it
// cannot be resolved. For messages only. Never logs; any thread.
std::string ConfigFileFullPath(const std::string& utf8_path);

}  // namespace cairn

#endif  // APP_CONFIG_FILE_H_
