/*
 * Gives the process a console for its output and turns its command line into UTF-8 strings.
 * CollectDartArguments splits the wide command line and passes each argument through Utf16ToUtf8,
 * which measures the result with one call and fills it with a second.
 */
#include "utils.h"

#include <windows.h>
// After windows.h, which they build on.
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "flutter_windows.h"

void CreateDebugConsole() {
  if (!::AllocConsole()) {
    return;
  }
  FILE* unused;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

std::vector<std::string> CollectDartArguments() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return std::vector<std::string>();
  }
  std::vector<std::string> command_line_arguments;
  // Element 0 is the program path, not an argument.
  for (int i = 1; i < argc; i++) {
    // An argument with an unpaired surrogate becomes an empty string but keeps its place, so later
    // ones do not shift.
    command_line_arguments.push_back(Utf16ToUtf8(argv[i]));
  }
  ::LocalFree(argv);
  return command_line_arguments;
}

std::string Utf16ToUtf8(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) {
    return std::string();
  }
  // With a length of -1 the size includes the terminating zero; 0 means the text is invalid.
  int target_length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, -1,
                                            nullptr, 0, nullptr, nullptr) -
                      1;
  // Empty text measures 1 and gives 0 here; invalid text measures 0 and gives -1.
  if (target_length <= 0) {
    return std::string();
  }
  int input_length = static_cast<int>(std::wcslen(utf16_string));
  std::string utf8_string(static_cast<size_t>(target_length), '\0');
  int converted_length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                            utf8_string.data(), target_length, nullptr, nullptr);
  if (converted_length == 0) {
    return std::string();
  }
  return utf8_string;
}
