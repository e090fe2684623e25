// runner_test_unread_pipe.exe PROGRAM [ARGS...]: starts PROGRAM with its standard output a pipe
// that already holds a line nobody will ever read (this program keeps the reading end and never
// reads it), waits for PROGRAM to end and exits with its exit code. A flush of that standard
// output blocks for good: the case crash_stdout_pipe_unread shows that the crash handler never
// flushes it.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 100;
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return 101;
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  if (!::WriteFile(write_end, "unread\r\n", 8, &written, nullptr)) return 102;

  std::wstring command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += L' ';
    command_line += L'"' + std::wstring(argv[i]) + L'"';
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return 103;
  }
  ::CloseHandle(started.hThread);
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD exit_code = 104;
  ::GetExitCodeProcess(started.hProcess, &exit_code);
  return static_cast<int>(exit_code);
}
