#ifndef EMBEDDING_ENGINE_WIN_UTIL_H_
#define EMBEDDING_ENGINE_WIN_UTIL_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane_engine {

// UTF-16 to UTF-8 and back; invalid sequences become U+FFFD. Empty in, empty out.
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);

// The module handle of this library (window classes are registered under it).
HMODULE ThisModule();

// The folder of the process's executable, without a trailing separator.
std::wstring ExecutableFolder();

// True when `path` names an existing folder.
bool IsDirectory(const std::wstring& path);

// The value of the process environment variable `name` (read from the process environment
// block, so a value set with SetEnvironmentVariableW is seen); nullopt when it is not set or
// empty.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name);

// Reads the whole file. On success stores the bytes in *contents and returns true.
bool ReadWholeFile(const std::wstring& path, std::string* contents);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_WIN_UTIL_H_
