// The yardstick of the start-up benchmark (bench/startup_bench.sh): the least a Windows GUI
// program does to put a window on the screen. It registers a class, creates one overlapped
// window at the host's size, shows it, and at its first paint records the wall-clock time in
// the runner trace (ORVANE_RUNNER_TRACE) as "first-frame-time-ms T", then closes itself. Like
// the host, it also records the start of wWinMain and the creation of its window
// ("wwinmain-time-ms T", "window-created-time-ms T").
//
// Two more builds of it import, without calling them, what the host imports:
// - ORVANE_BASELINE_IMPORTS_HOST_SYSTEM_LIBRARIES (runner_startup_baseline_imports): the system
//   libraries the host itself uses beyond the baseline's (COM, shell, registry, DWM);
// - both that and ORVANE_BASELINE_IMPORTS_STANDIN_LIBRARIES (runner_startup_baseline_libraries):
//   the engine stand-in and the plugin libraries as well (the plugins' through the generated
//   plugin_library_imports.cpp).
// The second's wWinMain comes later than the first's by what the loader spends on the stand-in
// libraries alone (the system libraries they share with the host are loaded by both).
#include <windows.h>

#include <string>

#include "runner_trace.h"

#ifdef ORVANE_BASELINE_IMPORTS_HOST_SYSTEM_LIBRARIES
#include <objbase.h>
#include <shellapi.h>

// One function of each library, so that the linker keeps the library among the imports.
void* volatile host_system_library_imports[] = {
    reinterpret_cast<void*>(&::CoInitializeEx),
    reinterpret_cast<void*>(&::CommandLineToArgvW),
    reinterpret_cast<void*>(&::RegGetValueW),
};
#endif

#ifdef ORVANE_BASELINE_IMPORTS_STANDIN_LIBRARIES
#include "flutter_windows.h"

void* volatile standin_library_imports[] = {
    reinterpret_cast<void*>(&FlutterDesktopGetDpiForMonitor),
};
#endif

namespace {

bool first_paint_seen = false;

LRESULT CALLBACK BaselineWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC target = ::BeginPaint(window, &paint);
      ::FillRect(target, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      ::EndPaint(window, &paint);
      if (!first_paint_seen) {
        first_paint_seen = true;
        AppendRunnerTraceForTesting("first-frame-time-ms " +
                                    std::to_string(WallClockMillisecondsForTesting()));
        ::PostMessageW(window, WM_CLOSE, 0, 0);
      }
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                      int show_command) {
  AppendRunnerTimeForTesting("wwinmain");
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = BaselineWindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"ORVANE_STARTUP_BASELINE";
  ::RegisterClassW(&window_class);

  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"Baseline", WS_OVERLAPPEDWINDOW,
                                  10, 10, 1280, 720, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    return 1;
  }
  AppendRunnerTimeForTesting("window-created");
  ::ShowWindow(window, SW_SHOWNORMAL);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
