#ifndef RUNNER_UTILS_H_
#define RUNNER_UTILS_H_

#include <string>
#include <vector>

// Small start-up utilities of the entry point. Main thread only.

// Opens a new console and points the C runtime's stdout and stderr at it (stderr falls back to
// stdout's descriptor when it cannot be reopened), then resynchronises the C++ streams and the
// engine library's output streams. Does nothing when no console can be allocated.
void CreateDebugConsole();

// The process's command-line arguments after the program path, in order, each converted with
// Utf16ToUtf8. Empty when the command line cannot be split.
std::vector<std::string> CollectDartArguments();

// Converts the zero-terminated UTF-16 `utf16_string` to UTF-8. A null pointer, an empty
// string, and a string that is not valid UTF-16 (an unpaired surrogate) give an empty string.
std::string Utf16ToUtf8(const wchar_t* utf16_string);

#endif  // RUNNER_UTILS_H_
