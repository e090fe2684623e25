#include "win32_window.h"

#include <string>

#include "flutter_windows.h"
#include "logging/log.h"
#include "resource.h"
#include "runner_trace.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// Where the user's app theme lives, and the value that says "light" when it is non-zero.
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

// The Desktop Window Manager attribute that turns the dark title bar on or off.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr double kLogicalDpi = 96.0;

// Number of Win32Window objects alive. Main thread only.
int live_window_count = 0;

// Scales a logical-pixel value, truncating toward zero.
int Scale(int source, double scale_factor) { return static_cast<int>(source * scale_factor); }

// DwmSetWindowAttribute of System32's dwmapi.dll, loaded on first use and kept for the
// process's life; null when it cannot be loaded. dwmapi.dll is no known DLL: imported, the
// loader would take a copy from the program's folder first. Main thread only.
using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
DwmSetWindowAttributeFunction DwmSetWindowAttributeFromSystem() {
  static const DwmSetWindowAttributeFunction function = []() -> DwmSetWindowAttributeFunction {
    HMODULE dwmapi = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dwmapi == nullptr) return nullptr;
    return reinterpret_cast<DwmSetWindowAttributeFunction>(
        reinterpret_cast<void*>(::GetProcAddress(dwmapi, "DwmSetWindowAttribute")));
  }();
  return function;
}

// Turns on the per-monitor scaling of the non-client area where the system offers it. Any
// failure leaves the window without it.
void EnableNonClientScalingIfAvailable(HWND window) {
  HMODULE user32_module = ::GetModuleHandleW(L"user32.dll");
  if (!user32_module) {
    return;
  }
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  auto enable_non_client_dpi_scaling = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(::GetProcAddress(user32_module, "EnableNonClientDpiScaling")));
  if (enable_non_client_dpi_scaling != nullptr) {
    enable_non_client_dpi_scaling(window);
  }
}

// Copies the RECT that WM_DPICHANGED's lParam points to. False, without a fault, when the
// address cannot be read (ReadProcessMemory checks it instead of touching it) or the rectangle
// is no window's: empty, inverted, beyond the coordinates a window can have, or on no monitor.
bool ReadSuggestedRectangle(LPARAM lparam, RECT* rectangle) {
  constexpr LONG kCoordinateLimit = 32767;
  SIZE_T read = 0;
  if (lparam == 0 ||
      !::ReadProcessMemory(::GetCurrentProcess(), reinterpret_cast<const void*>(lparam), rectangle,
                           sizeof(*rectangle), &read) ||
      read != sizeof(*rectangle)) {
    return false;
  }
  const RECT& r = *rectangle;
  if (r.left < -kCoordinateLimit || r.top < -kCoordinateLimit || r.right > kCoordinateLimit ||
      r.bottom > kCoordinateLimit || r.right <= r.left || r.bottom <= r.top) {
    return false;
  }
  return ::MonitorFromRect(rectangle, MONITOR_DEFAULTTONULL) != nullptr;
}

// WindowClassRegistration
//
// Registers the window class on first need and unregisters it when the last window object is
// gone. Process-wide, made on first use and never destroyed. Main thread only.
class WindowClassRegistration {
 public:
  static WindowClassRegistration& Get() {
    static WindowClassRegistration* const instance = new WindowClassRegistration();
    return *instance;
  }

  // The class name, after registering the class with `window_procedure` if it is not
  // registered. A failed registration is not reported: window creation then fails on its own.
  const wchar_t* GetWindowClass(WNDPROC window_procedure) {
    if (!class_registered_) {
      // The small icon is loaded at its own size (the file holds 16, 32 and 48 pixels): given
      // only the large one, the system would make the small one from it by scaling, at the
      // class's registration, on the start-up path.
      const HINSTANCE instance = ::GetModuleHandleW(nullptr);
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof(window_class);
      window_class.style = CS_HREDRAW | CS_VREDRAW;
      window_class.lpfnWndProc = window_procedure;
      window_class.cbClsExtra = 0;
      window_class.cbWndExtra = 0;
      window_class.hInstance = instance;
      window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
      if (small_icon_ == nullptr) {
        small_icon_ = static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON,
                         ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
      }
      window_class.hIconSm = small_icon_;
      window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      window_class.hbrBackground = nullptr;
      window_class.lpszMenuName = nullptr;
      window_class.lpszClassName = kWindowClassName;
      if (::RegisterClassExW(&window_class) == 0) {
        // CreateNativeWindow() then fails too, and says so.
        cairn::LogError("Could not register the window class (Windows error %lu)",
                        ::GetLastError());
        return kWindowClassName;
      }
      class_registered_ = true;
    }
    return kWindowClassName;
  }

  void UnregisterWindowClass() {
    ::UnregisterClassW(kWindowClassName, nullptr);
    class_registered_ = false;
  }

 private:
  WindowClassRegistration() = default;

  bool class_registered_ = false;
  // Loaded on the first registration and kept for the process's life, like the shared large
  // icon: a class registered again takes the same one.
  HICON small_icon_ = nullptr;
};

}  // namespace

Win32Window::Win32Window() { ++live_window_count; }

Win32Window::~Win32Window() {
  --live_window_count;
  DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, const Point& origin,
                                     const Size& size) {
  DestroyNativeWindow();

  const wchar_t* window_class =
      WindowClassRegistration::Get().GetWindowClass(Win32Window::WindowProcedure);

  // The DPI is that of the monitor nearest the unscaled origin, wherever the scaled window
  // lands.
  const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  UINT dpi = FlutterDesktopGetDpiForMonitor(monitor);
  double scale_factor = dpi / kLogicalDpi;

  HWND window = ::CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  Scale(origin.x, scale_factor), Scale(origin.y, scale_factor),
                                  Scale(size.width, scale_factor), Scale(size.height, scale_factor),
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window) {
    cairn::LogError("Could not create the window (Windows error %lu)", ::GetLastError());
    return false;
  }

  ApplySystemTheme(window);
  return OnCreated();
}

bool Win32Window::ShowNormal() { return ::ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::DestroyNativeWindow() {
  OnDestroying();
  if (window_handle_) {
    DestroyWindowOfThisObject(window_handle_);
    window_handle_ = nullptr;
  }
  if (live_window_count == 0) {
    WindowClassRegistration::Get().UnregisterWindowClass();
  }
}

void Win32Window::CloseNativeWindow() {
  if (window_handle_) {
    DestroyWindowOfThisObject(window_handle_);
  }
}

void Win32Window::DestroyWindowOfThisObject(HWND window) {
  const bool was_destroying = destroying_;
  destroying_ = true;
  ::DestroyWindow(window);
  destroying_ = was_destroying;
}

RECT Win32Window::ClientArea() const {
  RECT frame{};
  ::GetClientRect(window_handle_, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND const window, UINT const message,
                                              WPARAM const wparam, LPARAM const lparam) noexcept {
  // Only the creation on this thread binds the window to its object: a WM_NCCREATE that another
  // program posts or sends later, whatever its lParam, is answered without being read.
  if (message == WM_NCCREATE) {
    if (lparam == 0 || GetThisFromHandle(window) != nullptr || ::InSendMessage()) {
      return FALSE;
    }
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    EnableNonClientScalingIfAvailable(window);
    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    that->window_handle_ = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  Win32Window* that = GetThisFromHandle(window);
  if (message == WM_NCDESTROY && that != nullptr && that->destroying_) {
    // The window's last message: the window forgets its object, so nothing that reaches the
    // handle from now on (the window is gone, the object may follow) can call into it.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (that->window_handle_ == window) {
      that->window_handle_ = nullptr;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  if (that != nullptr) {
    return that->HandleMessage(window, message, wparam, lparam);
  }
  // Messages that come before WM_NCCREATE.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                                   LPARAM const lparam) noexcept {
  switch (message) {
    case WM_CLOSE:
      // The user, or a program asking the host to close: the window goes as DefWindowProcW
      // would make it, through this object's own DestroyWindow call.
      CloseNativeWindow();
      return 0;

    case WM_DESTROY:
      // Only this object's own DestroyWindow call destroys the window: a WM_DESTROY that
      // arrives at any other time, hidden or shown, is another program's and destroys nothing.
      // (Not a test of the sending thread: a session end destroys the window from within a
      // message Windows sent.)
      if (!destroying_) {
        return 0;
      }
      window_handle_ = nullptr;
      DestroyNativeWindow();
      if (quit_on_destroy_) {
        ::PostQuitMessage(0);
      }
      return 0;

    case WM_SIZE: {
      RECT rect = ClientArea();
      if (child_content_ != nullptr) {
        ::MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (child_content_ != nullptr) {
        ::SetFocus(child_content_);
      }
      return 0;

    case WM_DPICHANGED: {
      // The system's rectangle is on this process's stack; another program can post any value.
      RECT suggested;
      if (ReadSuggestedRectangle(lparam, &suggested)) {
        ::SetWindowPos(window, nullptr, suggested.left, suggested.top,
                       suggested.right - suggested.left, suggested.bottom - suggested.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreated() { return true; }

void Win32Window::OnDestroying() {}

void Win32Window::AttachChildContent(HWND content) {
  child_content_ = content;
  ::SetParent(content, window_handle_);
  RECT frame = ClientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
  ::SetFocus(child_content_);
}

void Win32Window::ApplySystemTheme(HWND window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD,
                                  nullptr, &light_mode, &light_mode_size);
  if (result != ERROR_SUCCESS) {
    return;
  }
  const DwmSetWindowAttributeFunction set_window_attribute = DwmSetWindowAttributeFromSystem();
  if (set_window_attribute == nullptr) {
    return;
  }
  BOOL enable_dark_mode = light_mode == 0;
  set_window_attribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode,
                       sizeof(enable_dark_mode));
  AppendRunnerTraceForTesting(std::string(enable_dark_mode ? "theme dark" : "theme light") +
                              " attribute " + std::to_string(kDwmUseImmersiveDarkMode));
}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}
