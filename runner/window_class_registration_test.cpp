// A window class registration that fails is not taken as done: the next window registers the
// class again and opens.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "win32_window.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

class PlainWindow : public Win32Window {};

// Refuses every window made with it.
LRESULT CALLBACK RefusingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) return FALSE;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

TEST(WindowClassRegistrationTest, FailedRegistrationIsTriedAgainByTheNextWindow) {
  PlainWindow keeper;  // keeps a window object alive, so nothing unregisters the class between

  // Another registration of the class name makes the host's own fail (the class exists), and
  // refuses the window made with it.
  WNDCLASSW occupying{};
  occupying.lpfnWndProc = RefusingProcedure;
  occupying.hInstance = ::GetModuleHandleW(nullptr);
  occupying.lpszClassName = kWindowClassName;
  ASSERT_NE(::RegisterClassW(&occupying), 0);
  PlainWindow refused;
  EXPECT_FALSE(refused.CreateNativeWindow(L"refused", {10, 10}, {200, 100}));
  ASSERT_TRUE(::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr)));

  PlainWindow window;
  EXPECT_TRUE(window.CreateNativeWindow(L"opened", {10, 10}, {200, 100}));
  EXPECT_NE(window.GetHandle(), nullptr);
  window.DestroyNativeWindow();
}

}  // namespace
