// Test helper for the end-to-end and package tests: sends window messages to the host's
// top-level window from another process, as the system, an installer or the user would.
//
//   post_message.exe WINDOW MESSAGE...
//
//   fontchange                 posts WM_FONTCHANGE
//   close                      posts WM_CLOSE
//   query-end-session:L        sends WM_QUERYENDSESSION and prints "query-end-session answer N"
//   end-session:W:L            sends WM_ENDSESSION with wParam W (1 or 0)
//   end-process:CODE           ends the window's process with exit code CODE (decimal), as
//                              Windows does once a session is over, waits until it ended and
//                              prints "end-process exit-code N", the code it ended with
//
// L is the lParam: "closeapp" (ENDSESSION_CLOSEAPP, what Windows' Restart Manager sends for an
// installer) or "0" (a log-off or shut-down). A sent message returns once the host's handler
// has returned (60 s at most).
//
// WINDOW is the window's handle as a decimal number (the engine stand-in's transcript line
// "window-handle"): several hosts may run at once, so the window is named, not searched for.
// It must be a window of the host's class, "FLUTTER_RUNNER_WIN32_WINDOW". Handles the messages
// in order. Exit code 0 when every message went through, 1 when the window is not such a
// window or a message fails, 2 for bad arguments.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace {

constexpr UINT kSendTimeoutMs = 60000;

// Parses an lParam operand; false when it is neither "closeapp" nor "0".
bool ParseEndSessionFlags(const wchar_t* text, LPARAM* lparam) {
  if (std::wcscmp(text, L"closeapp") == 0) {
    *lparam = ENDSESSION_CLOSEAPP;
    return true;
  }
  if (std::wcscmp(text, L"0") == 0) {
    *lparam = 0;
    return true;
  }
  return false;
}

bool Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR* answer) {
  if (::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, kSendTimeoutMs, answer) ==
      0) {
    std::fprintf(stderr, "post_message: message %u got no answer (error %lu)\n", message,
                 ::GetLastError());
    return false;
  }
  return true;
}

bool EndProcess(HWND window, unsigned exit_code) {
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  constexpr DWORD kAccess = PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
  HANDLE process = ::OpenProcess(kAccess, FALSE, process_id);
  if (process == nullptr) {
    std::fprintf(stderr, "post_message: cannot open process %lu\n", process_id);
    return false;
  }
  DWORD process_exit_code = 0;
  bool ended = ::TerminateProcess(process, exit_code) &&
               ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
               ::GetExitCodeProcess(process, &process_exit_code);
  ::CloseHandle(process);
  if (!ended) {
    std::fprintf(stderr, "post_message: cannot end process %lu\n", process_id);
    return false;
  }
  std::printf("end-process exit-code %lu\n", process_exit_code);
  return true;
}

// Handles one MESSAGE operand: 0 done, 1 failed, 2 bad operand.
int Handle(HWND window, const wchar_t* operand) {
  LPARAM lparam = 0;
  DWORD_PTR answer = 0;
  unsigned number = 0;
  wchar_t rest[16] = L"";
  if (std::wcscmp(operand, L"fontchange") == 0 || std::wcscmp(operand, L"close") == 0) {
    UINT message = operand[0] == L'f' ? WM_FONTCHANGE : WM_CLOSE;
    if (!::PostMessageW(window, message, 0, 0)) {
      std::fprintf(stderr, "post_message: PostMessageW failed\n");
      return 1;
    }
    return 0;
  }
  if (std::swscanf(operand, L"query-end-session:%15ls", rest) == 1 &&
      ParseEndSessionFlags(rest, &lparam)) {
    if (!Send(window, WM_QUERYENDSESSION, 0, lparam, &answer)) return 1;
    std::printf("query-end-session answer %llu\n", static_cast<unsigned long long>(answer));
    return 0;
  }
  if (std::swscanf(operand, L"end-session:%u:%15ls", &number, rest) == 2 && number <= 1 &&
      ParseEndSessionFlags(rest, &lparam)) {
    return Send(window, WM_ENDSESSION, number, lparam, &answer) ? 0 : 1;
  }
  if (std::swscanf(operand, L"end-process:%u", &number) == 1) {
    return EndProcess(window, number) ? 0 : 1;
  }
  std::fprintf(stderr, "post_message: unknown message %ls\n", operand);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: post_message WINDOW MESSAGE...\n");
    return 2;
  }
  wchar_t* end = nullptr;
  const unsigned long long handle = std::wcstoull(argv[1], &end, 10);
  if (end == argv[1] || *end != L'\0') {
    std::fprintf(stderr, "post_message: bad window handle %ls\n", argv[1]);
    return 2;
  }
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  wchar_t class_name[64] = L"";
  if (!::IsWindow(window) || ::GetClassNameW(window, class_name, 64) == 0 ||
      std::wcscmp(class_name, L"FLUTTER_RUNNER_WIN32_WINDOW") != 0) {
    std::fprintf(stderr, "post_message: %ls is no FLUTTER_RUNNER_WIN32_WINDOW window\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; i++) {
    int result = Handle(window, argv[i]);
    if (result != 0) return result;
  }
  std::fflush(stdout);
  return 0;
}
