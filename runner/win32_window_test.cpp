#include "win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "resource.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

// A Win32Window that counts its hooks, can refuse creation, and exposes the content hook.
class TestWindow : public Win32Window {
 public:
  explicit TestWindow(bool accept_creation = true) : accept_creation_(accept_creation) {}

  void AttachChildContentForTesting(HWND content) { AttachChildContent(content); }

  int created_count() const { return created_count_; }
  int destroying_count() const { return destroying_count_; }

 protected:
  bool OnCreated() override {
    ++created_count_;
    return accept_creation_;
  }
  void OnDestroying() override { ++destroying_count_; }

 private:
  const bool accept_creation_;
  int created_count_ = 0;
  int destroying_count_ = 0;
};

bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return ::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClassName, &info) != FALSE;
}

// Runs every message already queued for this thread, except WM_QUIT, which is left in place.
void DrainMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) {
      return;
    }
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Removes a queued WM_QUIT; true when there was one, with its exit code in `exit_code`.
bool TakeQuitMessage(WPARAM* exit_code) {
  DrainMessages();
  MSG msg;
  if (!::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    return false;
  }
  *exit_code = msg.wParam;
  return true;
}

RECT ChildRectInParent(HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ExpectSameRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { DrainMessages(); }

  // A plain child window to act as the content.
  HWND MakeContent(HWND parent) {
    return ::CreateWindowExW(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }

  const Win32Window::Point origin_{10, 10};
  const Win32Window::Size size_{640, 400};
};

TEST_F(Win32WindowTest, CreatesHiddenWindowAndCallsOnCreatedOnce) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  ASSERT_NE(window.GetHandle(), nullptr);
  EXPECT_EQ(window.created_count(), 1);
  EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
  wchar_t title[32] = {};
  ::GetWindowTextW(window.GetHandle(), title, 32);
  EXPECT_STREQ(title, L"Orvane");
  EXPECT_EQ(::GetWindowLongW(window.GetHandle(), GWL_STYLE) & WS_OVERLAPPEDWINDOW,
            static_cast<LONG>(WS_OVERLAPPEDWINDOW));
}

// The title bar and the taskbar show the class icon: it must be the application's icon
// resource (this test program carries it, as orvanehub.exe does), never Windows' blank one.
TEST_F(Win32WindowTest, ClassIconIsTheApplicationIcon) {
  HICON application_icon =
      ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON));
  ASSERT_NE(application_icon, nullptr);
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  EXPECT_EQ(reinterpret_cast<HICON>(::GetClassLongPtrW(window.GetHandle(), GCLP_HICON)),
            application_icon);
  // The small icon (title bar, taskbar) is the resource's own image at the small size.
  const auto small_icon =
      reinterpret_cast<HICON>(::GetClassLongPtrW(window.GetHandle(), GCLP_HICONSM));
  ASSERT_NE(small_icon, nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(::GetIconInfo(small_icon, &info));
  BITMAP mask = {};
  ::GetObjectW(info.hbmMask, sizeof(mask), &mask);
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  EXPECT_EQ(mask.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(mask.bmHeight, ::GetSystemMetrics(SM_CYSMICON));
}

TEST_F(Win32WindowTest, RefusedCreationFailsAndLeavesTheHiddenWindow) {
  TestWindow window(/*accept_creation=*/false);
  EXPECT_FALSE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  ASSERT_NE(window.GetHandle(), nullptr);
  EXPECT_TRUE(::IsWindow(window.GetHandle()));
  EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
}

TEST_F(Win32WindowTest, SecondCreationDestroysTheEarlierWindow) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"first", origin_, size_));
  HWND first = window.GetHandle();
  const int destroying_before = window.destroying_count();
  ASSERT_TRUE(window.CreateNativeWindow(L"second", origin_, size_));
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_TRUE(::IsWindow(window.GetHandle()));
  EXPECT_NE(window.GetHandle(), first);
  EXPECT_GT(window.destroying_count(), destroying_before);
}

TEST_F(Win32WindowTest, ShowNormalMakesTheWindowVisible) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  window.ShowNormal();
  EXPECT_TRUE(::IsWindowVisible(window.GetHandle()));
  EXPECT_FALSE(::IsIconic(window.GetHandle()));
  EXPECT_FALSE(::IsZoomed(window.GetHandle()));
}

TEST_F(Win32WindowTest, ChildContentFillsTheClientAreaAcrossResizes) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  HWND content = MakeContent(window.GetHandle());
  ASSERT_NE(content, nullptr);
  window.AttachChildContentForTesting(content);
  EXPECT_EQ(::GetParent(content), window.GetHandle());
  ExpectSameRect(ChildRectInParent(content), window.ClientArea());

  const SIZE sizes[] = {{800, 500}, {300, 200}, {1000, 700}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    ::SetWindowPos(window.GetHandle(), nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectSameRect(ChildRectInParent(content), window.ClientArea());
  }
}

TEST_F(Win32WindowTest, ActivationAndDeactivationFocusTheChildContent) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  window.ShowNormal();
  HWND content = MakeContent(window.GetHandle());
  window.AttachChildContentForTesting(content);

  for (WPARAM state : {WPARAM{WA_ACTIVE}, WPARAM{WA_INACTIVE}, WPARAM{WA_CLICKACTIVE}}) {
    SCOPED_TRACE(state);
    ::SetFocus(window.GetHandle());
    ASSERT_NE(::GetFocus(), content);
    ::SendMessageW(window.GetHandle(), WM_ACTIVATE, state, 0);
    EXPECT_EQ(::GetFocus(), content);
  }
}

TEST_F(Win32WindowTest, DpiChangeMovesTheWindowToTheSuggestedRectangle) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  RECT suggested = {40, 30, 40 + 800, 30 + 500};
  ::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
  RECT actual{};
  ::GetWindowRect(window.GetHandle(), &actual);
  ExpectSameRect(actual, suggested);
}

// Another program can post WM_DPICHANGED with any lParam: a rectangle that cannot be read, or
// that no window could have, leaves the window where it was, without a fault.
TEST_F(Win32WindowTest, DpiChangeWithoutAUsableRectangleLeavesTheWindowAlone) {
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
  RECT before{};
  ::GetWindowRect(window.GetHandle(), &before);
  RECT inverted = {840, 530, 40, 30};
  RECT empty = {40, 30, 40, 30};
  RECT off_every_monitor = {-30000, -30000, -29000, -29500};
  RECT beyond_coordinates = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  const struct {
    const char* name;
    LPARAM lparam;
  } cases[] = {
      {"null", 0},
      {"first page", 1},
      {"unmapped", static_cast<LPARAM>(0x00007ffe00001000ULL)},
      {"kernel space", static_cast<LPARAM>(0xffff800000000000ULL)},
      {"inverted", reinterpret_cast<LPARAM>(&inverted)},
      {"empty", reinterpret_cast<LPARAM>(&empty)},
      {"off every monitor", reinterpret_cast<LPARAM>(&off_every_monitor)},
      {"beyond window coordinates", reinterpret_cast<LPARAM>(&beyond_coordinates)},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), test_case.lparam);
    ::PostMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), test_case.lparam);
    DrainMessages();
    RECT actual{};
    ::GetWindowRect(window.GetHandle(), &actual);
    ExpectSameRect(actual, before);
  }
}

// A WM_DESTROY, WM_NCDESTROY or WM_NCCREATE that no destruction or creation of the object sent
// (another program's), posted or sent, with the window shown or still hidden, neither ends the
// window's life in the object, nor quits the loop, nor unbinds or rebinds the window.
TEST_F(Win32WindowTest, StrayDestroyAndCreateMessagesChangeNothing) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    TestWindow window;
    ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
    window.SetQuitOnDestroy(true);
    if (shown) {
      window.ShowNormal();
    }
    const HWND handle = window.GetHandle();
    const int destroying_before = window.destroying_count();
    TestWindow other;
    CREATESTRUCTW create_struct{};
    create_struct.lpCreateParams = &other;
    for (UINT message : {WM_DESTROY, WM_NCDESTROY}) {
      ::PostMessageW(handle, message, 0, 0);
      DrainMessages();
      ::SendMessageW(handle, message, 0, 0);
    }
    ::PostMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create_struct));
    DrainMessages();
    ::SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create_struct));
    EXPECT_EQ(window.GetHandle(), handle);
    EXPECT_EQ(other.GetHandle(), nullptr);
    EXPECT_TRUE(::IsWindow(handle));
    EXPECT_EQ(window.destroying_count(), destroying_before);
    WPARAM exit_code = 0;
    EXPECT_FALSE(TakeQuitMessage(&exit_code));
    // The window still reaches its object: the user's close ends it as usual.
    ::SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_GT(window.destroying_count(), destroying_before);
    EXPECT_TRUE(TakeQuitMessage(&exit_code));
  }
}

// What the native window holds of its object (GWLP_USERDATA) when it handles its last message,
// WM_NCDESTROY, seen by a hook that runs once the window procedure has returned.
static LONG_PTR user_data_after_last_message = -1;
static HWND hooked_window = nullptr;

static LRESULT CALLBACK RecordUserDataAfterLastMessage(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_NCDESTROY && message->hwnd == hooked_window) {
    user_data_after_last_message = ::GetWindowLongPtrW(message->hwnd, GWLP_USERDATA);
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// However the object's window goes (destroyed by the object, closed, or with the object), the
// window forgets its object at WM_NCDESTROY: nothing can reach a freed object through it.
TEST_F(Win32WindowTest, LastMessageClearsTheWindowsPointerToItsObject) {
  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, RecordUserDataAfterLastMessage, nullptr,
                                   ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const char* how : {"DestroyNativeWindow", "WM_CLOSE", "object destroyed"}) {
    SCOPED_TRACE(how);
    user_data_after_last_message = -1;
    {
      TestWindow window;
      ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
      hooked_window = window.GetHandle();
      ASSERT_NE(::GetWindowLongPtrW(hooked_window, GWLP_USERDATA), 0);
      if (std::string(how) == "DestroyNativeWindow") {
        window.DestroyNativeWindow();
      } else if (std::string(how) == "WM_CLOSE") {
        ::SendMessageW(hooked_window, WM_CLOSE, 0, 0);
      }
    }
    EXPECT_FALSE(::IsWindow(hooked_window));
    EXPECT_EQ(user_data_after_last_message, 0);
  }
  ::UnhookWindowsHookEx(hook);
  hooked_window = nullptr;
}

TEST_F(Win32WindowTest, DestructionPostsQuitOnlyWhenAskedTo) {
  for (bool quit_on_destroy : {true, false}) {
    SCOPED_TRACE(quit_on_destroy ? "quit on destroy" : "no quit");
    TestWindow window;
    ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));
    window.SetQuitOnDestroy(quit_on_destroy);
    const int destroying_before = window.destroying_count();
    // As the user closes it.
    ::SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_GT(window.destroying_count(), destroying_before);
    WPARAM exit_code = 99;
    EXPECT_EQ(TakeQuitMessage(&exit_code), quit_on_destroy);
    if (quit_on_destroy) {
      EXPECT_EQ(exit_code, 0u);
    }
  }
}

TEST_F(Win32WindowTest, ClassLivesAsLongAsAnyWindowObject) {
  ASSERT_FALSE(ClassRegistered());
  {
    TestWindow first;
    ASSERT_TRUE(first.CreateNativeWindow(L"first", origin_, size_));
    EXPECT_TRUE(ClassRegistered());
    {
      TestWindow second;
      ASSERT_TRUE(second.CreateNativeWindow(L"second", origin_, size_));
    }
    // `second` destroyed its window, but `first` is alive: the class stays.
    EXPECT_TRUE(ClassRegistered());
    EXPECT_TRUE(::IsWindow(first.GetHandle()));
  }
  EXPECT_FALSE(ClassRegistered());

  // A later window registers the class again.
  TestWindow again;
  EXPECT_TRUE(again.CreateNativeWindow(L"again", origin_, size_));
}

// Redirects HKEY_CURRENT_USER, for this process only, to a scratch key that starts empty and is
// deleted afterwards, so a test can set the theme value without touching the user's own.
class ScopedCurrentUserOverride {
 public:
  ScopedCurrentUserOverride()
      : scratch_path_(L"Software\\OrvaneWin32WindowTest-" +
                      std::to_wstring(::GetCurrentProcessId())) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_path_.c_str());
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, scratch_path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &scratch_, nullptr) == ERROR_SUCCESS) {
      overridden_ = ::RegOverridePredefKey(HKEY_CURRENT_USER, scratch_) == ERROR_SUCCESS;
    }
  }
  ~ScopedCurrentUserOverride() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (scratch_ != nullptr) {
      ::RegCloseKey(scratch_);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_path_.c_str());
  }

  bool overridden() const { return overridden_; }

  static void SetTheme(DWORD value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, REG_DWORD, &value, sizeof(value));
  }
  static void SetThemeText(const wchar_t* text) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, REG_SZ, text,
                      static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  static void RemoveTheme() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue); }

 private:
  const std::wstring scratch_path_;
  HKEY scratch_ = nullptr;
  bool overridden_ = false;
};

std::string ReadFile(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(Win32WindowTest, ColorizationChangeReadsTheThemeAgain) {
  ScopedCurrentUserOverride current_user;
  ASSERT_TRUE(current_user.overridden());
  TestWindow window;
  ASSERT_TRUE(window.CreateNativeWindow(L"Orvane", origin_, size_));

  wchar_t folder[MAX_PATH];
  wchar_t trace[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(::GetTempFileNameW(folder, L"trc", 0, trace), 0u);
  ::SetEnvironmentVariableW(L"ORVANE_RUNNER_TRACE", trace);

  struct Step {
    const char* name;
    void (*set)();
    std::string expected_trace;
  };
  // The dark-mode attribute is DWMWA_USE_IMMERSIVE_DARK_MODE, 20.
  const std::string dark = "theme dark attribute 20\n";
  const std::string light = "theme light attribute 20\n";
  const Step steps[] = {
      {"dark", [] { ScopedCurrentUserOverride::SetTheme(0); }, dark},
      {"light", [] { ScopedCurrentUserOverride::SetTheme(1); }, dark + light},
      {"any other number", [] { ScopedCurrentUserOverride::SetTheme(7); }, dark + light + light},
      {"missing", [] { ScopedCurrentUserOverride::RemoveTheme(); }, dark + light + light},
      {"not a number", [] { ScopedCurrentUserOverride::SetThemeText(L"0"); },
       dark + light + light},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.set();
    ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(ReadFile(trace), step.expected_trace);
  }

  // Unset, the variable writes nothing more to the file it named.
  ::SetEnvironmentVariableW(L"ORVANE_RUNNER_TRACE", nullptr);
  ScopedCurrentUserOverride::SetTheme(0);
  ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_EQ(ReadFile(trace), dark + light + light);
  ::DeleteFileW(trace);
}

}  // namespace
