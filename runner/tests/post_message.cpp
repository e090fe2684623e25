// Test helper for the end-to-end tests: posts window messages to the host's top-level window
// from another process, as the system or the user would.
//
//   post_message.exe WINDOW MESSAGE...    MESSAGE: fontchange | close
//
// WINDOW is the window's handle as a decimal number (the engine stand-in's transcript line
// "window-handle"): several hosts may run at once, so the window is named, not searched for.
// It must be a window of the host's class, "FLUTTER_RUNNER_WIN32_WINDOW". Posts the messages in
// order. Exit code 0 when every message was posted, 1 when the window is not such a window or a
// post fails, 2 for bad arguments.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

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
    UINT message;
    if (std::wcscmp(argv[i], L"fontchange") == 0) {
      message = WM_FONTCHANGE;
    } else if (std::wcscmp(argv[i], L"close") == 0) {
      message = WM_CLOSE;
    } else {
      std::fprintf(stderr, "post_message: unknown message %ls\n", argv[i]);
      return 2;
    }
    if (!::PostMessageW(window, message, 0, 0)) {
      std::fprintf(stderr, "post_message: PostMessageW failed\n");
      return 1;
    }
  }
  return 0;
}
