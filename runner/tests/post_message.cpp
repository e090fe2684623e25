// Test helper for the end-to-end tests: posts window messages to the host's top-level window
// from another process, as the system or the user would.
//
//   post_message.exe MESSAGE...    MESSAGE: fontchange | close
//
// Finds the window by its class, "FLUTTER_RUNNER_WIN32_WINDOW", and posts the messages in
// order. Exit code 0 when every message was posted, 1 when the window is not found, 2 for an
// unknown message name.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  HWND window = ::FindWindowW(L"FLUTTER_RUNNER_WIN32_WINDOW", nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "post_message: no FLUTTER_RUNNER_WIN32_WINDOW window\n");
    return 1;
  }
  for (int i = 1; i < argc; i++) {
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
