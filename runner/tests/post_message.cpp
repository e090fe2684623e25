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
//   hostile                    posts, then sends, each message of a table of messages that the
//                              host's window handles, with the worst parameters another program
//                              can give (null, small and kernel-space pointers, extreme
//                              sizes, session-end messages that no session end sent); prints
//                              "hostile N" with the number of messages that reached the window
//   alive                      sends WM_NULL and prints "alive" once the window answered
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

// A message of the hostile table.
struct HostileMessage {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// Every message the host's window handles (runner/win32_window.cpp, runner/flutter_window.cpp)
// with parameters no system would give it. Pointers: null, the first page, an unmapped address
// and a kernel-space one. None closes the window: WM_CLOSE is everyone's right and is left out.
constexpr LPARAM kUnmapped = static_cast<LPARAM>(0x00007ffe00001000ULL);
constexpr LPARAM kKernel = static_cast<LPARAM>(0xffff800000000000ULL);
constexpr HostileMessage kHostileMessages[] = {
    {WM_DPICHANGED, 0, 0},
    {WM_DPICHANGED, MAKEWPARAM(192, 192), 1},
    {WM_DPICHANGED, MAKEWPARAM(192, 192), kUnmapped},
    {WM_DPICHANGED, MAKEWPARAM(0xFFFF, 0xFFFF), kKernel},
    {WM_DPICHANGED, static_cast<WPARAM>(-1), -1},
    {WM_NCCREATE, 0, 0},
    {WM_NCCREATE, 0, 1},
    {WM_NCCREATE, 0, kUnmapped},
    {WM_CREATE, 0, kUnmapped},
    {WM_DESTROY, 0, 0},
    {WM_NCDESTROY, 0, 0},
    {WM_SIZE, SIZE_RESTORED, MAKELPARAM(0xFFFF, 0xFFFF)},
    {WM_SIZE, static_cast<WPARAM>(-1), -1},
    {WM_ACTIVATE, WA_ACTIVE, kUnmapped},
    {WM_ACTIVATE, static_cast<WPARAM>(-1), -1},
    {WM_DWMCOLORIZATIONCOLORCHANGED, static_cast<WPARAM>(-1), -1},
    {WM_FONTCHANGE, static_cast<WPARAM>(-1), -1},
    {WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP},
    {WM_QUERYENDSESSION, static_cast<WPARAM>(-1), -1},
    {WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP},
    {WM_ENDSESSION, TRUE, 0},
    {WM_ENDSESSION, static_cast<WPARAM>(-1), -1},
};

// Posts the table, then sends it. The session-end messages are only posted: a sent one is
// what Windows itself sends at a session end, which the host rightly obeys. WM_NCCREATE and
// WM_CREATE are only posted too: sent across processes, the system copies their structure
// from the sender's memory, so no wild pointer could reach the host that way.
int SendHostileMessages(HWND window) {
  int reached = 0;
  for (const HostileMessage& hostile : kHostileMessages) {
    if (::PostMessageW(window, hostile.message, hostile.wparam, hostile.lparam)) ++reached;
  }
  for (const HostileMessage& hostile : kHostileMessages) {
    if (hostile.message == WM_QUERYENDSESSION || hostile.message == WM_ENDSESSION ||
        hostile.message == WM_NCCREATE || hostile.message == WM_CREATE) {
      continue;
    }
    DWORD_PTR answer = 0;
    // The system may refuse to carry a pointer message across processes: not reaching the
    // window is as good as reaching it harmlessly.
    if (::SendMessageTimeoutW(window, hostile.message, hostile.wparam, hostile.lparam, SMTO_NORMAL,
                              kSendTimeoutMs, &answer) != 0) {
      ++reached;
    }
  }
  std::printf("hostile %d\n", reached);
  return 0;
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
  if (std::wcscmp(operand, L"hostile") == 0) {
    return SendHostileMessages(window);
  }
  if (std::wcscmp(operand, L"alive") == 0) {
    if (!Send(window, WM_NULL, 0, 0, &answer)) return 1;
    std::printf("alive\n");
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
