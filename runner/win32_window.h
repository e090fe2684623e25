#ifndef RUNNER_WIN32_WINDOW_H_
#define RUNNER_WIN32_WINDOW_H_

#include <windows.h>

#include <string>

// Win32Window
//
// The host's DPI-aware top-level window. It registers its window class on first use, creates
// the window at a size given in logical pixels (96 DPI) scaled for the monitor nearest the
// requested origin, follows the user's light or dark app theme, keeps one child window (the
// content) filling its client area, and routes every message through HandleMessage().
//
// Subclasses hook in through OnCreated() (the native window exists) and OnDestroying() (it is
// about to go away). The object owns its native window: destroying the object destroys a window
// that still exists. Main thread only; every message arrives on the thread that created the
// window, and the process-wide class registration and object count are plain values.
class Win32Window {
 public:
  struct Point {
    Point(int x, int y) : x(x), y(y) {}
    int x;
    int y;
  };

  struct Size {
    Size(int width, int height) : width(width), height(height) {}
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the native window, hidden, with `title`. `origin` and `size` are logical pixels;
  // each is scaled by the DPI of the monitor nearest the unscaled origin (DPI / 96, truncated
  // toward zero), and `size` is the outer size of the window. A native window made earlier by
  // this object is destroyed first. Returns false when no window could be made or OnCreated()
  // refused; in the latter case the hidden window stays until the object is destroyed.
  bool CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size);

  // Shows the window in its normal state. Returns ShowWindow's answer: true when the window was
  // already visible before the call.
  bool ShowNormal();

  // Runs OnDestroying(), destroys the native window if there is one, and unregisters the window
  // class when no Win32Window object is left.
  void DestroyNativeWindow();

  // Destroys the native window as closing it does (WM_CLOSE): WM_DESTROY follows, runs
  // OnDestroying() and, when set, posts the quit message. Does nothing without a window.
  void CloseNativeWindow();

  // The native window, or null when there is none.
  HWND GetHandle() const { return window_handle_; }

  // When set, the window's destruction posts the quit message that ends the message loop.
  void SetQuitOnDestroy(bool quit_on_destroy) { quit_on_destroy_ = quit_on_destroy; }

  // The client rectangle of the native window.
  RECT ClientArea() const;

 protected:
  // Handles every message after WM_NCCREATE: size, activation, DPI and theme changes, and
  // destruction (see the .cpp file); anything else goes to DefWindowProcW. Subclasses
  // override it and call it for what they do not consume. Any program on the desktop can post
  // or send any message with any parameters: no handler reads a pointer from a message
  // without checking it, and a WM_DESTROY or WM_NCDESTROY that this object's own DestroyWindow
  // call did not send (DestroyNativeWindow, CloseNativeWindow, WM_CLOSE) is ignored.
  virtual LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                                LPARAM const lparam) noexcept;

  // Called once the native window exists. Returning false makes CreateNativeWindow() fail.
  virtual bool OnCreated();

  // Called before the native window goes away, and by every DestroyNativeWindow().
  virtual void OnDestroying();

  // Makes `content` the child window that fills the client area and gives it the focus.
  void AttachChildContent(HWND content);

  // Sets the window's dark-mode attribute from the user's "AppsUseLightTheme" registry value
  // (dark when it is 0); leaves the window alone when the value cannot be read as a number.
  static void ApplySystemTheme(HWND window);

 private:
  // The window class's procedure: routes messages to the object stored with WM_NCCREATE.
  static LRESULT CALLBACK WindowProcedure(HWND const window, UINT const message,
                                          WPARAM const wparam, LPARAM const lparam) noexcept;

  static Win32Window* GetThisFromHandle(HWND const window) noexcept;

  // Destroys the native window; set while this object's own DestroyWindow call runs, the only
  // time WM_DESTROY and WM_NCDESTROY are acted on.
  void DestroyWindowOfThisObject(HWND window);

  bool quit_on_destroy_ = false;
  bool destroying_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

#endif  // RUNNER_WIN32_WINDOW_H_
