/*
 * Gives tests a throwaway bundle folder, message pumps with a deadline, a capture of standard
 * error and a host window. The three pumps share one shape: drain the queue, check the clock, then
 * sleep until input arrives or the time is up. A destroyed TestWindow posts WM_QUIT, which
 * RunMessageLoop consumes as its end, while the other two pumps post it again for a later loop.
 */
#include "engine_testing.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <sstream>

namespace orvane_engine_testing {
namespace {

constexpr wchar_t kTestWindowClass[] = L"ORVANE_ENGINE_TEST_WINDOW";

// Empties the folder depth first, because RemoveDirectoryW removes only empty folders. A folder
// that does not exist is no error: the search finds nothing and the removal fails quietly.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Following these entries would recurse into the folder itself and climb into its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

void WriteBytes(const std::wstring& path, const std::string& text) {
  // Binary mode keeps "\n" as one byte; an existing file is replaced.
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

}  // namespace

TestBundle::TestBundle() {
  static int counter = 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps test processes running side by side apart, and the counter separates
  // bundles within one process.
  folder_ = std::wstring(temp) + L"orvane-engine-test-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++counter);
  // Process ids are reused, so a folder left by an earlier run may have this name.
  RemoveTree(folder_);
  CreateDirectoryW(folder_.c_str(), nullptr);
  CreateDirectoryW(assets_path().c_str(), nullptr);
  transcript_path_ = folder_ + L"\\transcript.txt";
  SetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", transcript_path_.c_str());
  // A null value deletes the variable, so a script chosen earlier does not carry over into this
  // test.
  SetEnvironmentVariableW(L"STANDIN_DART_SCRIPT", nullptr);
}

TestBundle::~TestBundle() {
  SetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", nullptr);
  SetEnvironmentVariableW(L"STANDIN_DART_SCRIPT", nullptr);
  RemoveTree(folder_);
}

void TestBundle::WriteScript(const std::string& text) const {
  WriteBytes(assets_path() + L"\\standin_main.script", text);
}

std::wstring TestBundle::WriteFile(const std::wstring& name, const std::string& text) const {
  const std::wstring path = folder_ + L"\\" + name;
  WriteBytes(path, text);
  return path;
}

// Reads the whole file again on each call, so lines written since the last call show up. A missing
// file gives no lines, and a last line without its newline is still returned.
std::vector<std::string> TestBundle::TranscriptLines() const {
  std::vector<std::string> lines;
  FILE* file = _wfopen(transcript_path_.c_str(), L"rb");
  if (file == nullptr) return lines;
  std::string text;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  fclose(file);
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

bool TestBundle::TranscriptHas(const std::string& line) const {
  for (const std::string& candidate : TranscriptLines()) {
    if (candidate == line) return true;
  }
  return false;
}

std::vector<std::string> TestBundle::TranscriptLinesStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& line : TranscriptLines()) {
    if (line.compare(0, prefix.size(), prefix) == 0) matching.push_back(line);
  }
  return matching;
}

bool PumpUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // PeekMessageW has already removed the quit message, so it is posted again with the same
        // exit code.
        PostQuitMessage(static_cast<int>(message.wParam));
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return done();
    // With no handles this waits on the message queue alone. The check above keeps the difference
    // positive: with 10 ms left it sleeps at most 10 ms, then the loop looks again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

// Posts a marker to the thread's own queue and dispatches until it comes out; posted messages are
// retrieved in order, so the earlier ones have been handled by then.
bool PumpPostedMessages(unsigned timeout_ms) {
  constexpr UINT kMarker = WM_APP + 0x3a7;
  static LPARAM next_token = 0;
  const LPARAM token = ++next_token;
  PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, token);
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Only a thread message counts as a marker, since a window may use the same number for its
      // own purpose. A marker with another token is left over from a call that timed out: if call
      // 1 gave up, call 2 discards token 1 and waits for token 2.
      if (message.hwnd == nullptr && message.message == kMarker) {
        if (message.lParam == token) return true;
        continue;
      }
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

bool RunMessageLoop(unsigned timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is consumed here, so a later loop does not see it.
      if (message.message == WM_QUIT) return true;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

StderrCapture::StderrCapture() {
  static int counter = 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = std::wstring(temp) + L"orvane-engine-stderr-" + std::to_wstring(GetCurrentProcessId()) +
          L"-" + std::to_wstring(++counter) + L".txt";
  // Text buffered before the capture must still go to the old target.
  fflush(stderr);
  const int file = _wopen(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  // The saved descriptor stays -1 here, so the destructor restores nothing.
  if (file < 0) return;
  saved_descriptor_ = _dup(2);
  _dup2(file, 2);
  // Descriptor 2 is now its own reference to the file, so this one is no longer needed.
  _close(file);
}

StderrCapture::~StderrCapture() {
  // Flushed before the descriptor is restored, or captured text still in the buffer would land in
  // the real standard error. Restoring also closes the capture file, which has to happen before it
  // can be deleted.
  fflush(stderr);
  if (saved_descriptor_ >= 0) {
    _dup2(saved_descriptor_, 2);
    _close(saved_descriptor_);
  }
  DeleteFileW(path_.c_str());
}

std::string StderrCapture::Text() const {
  fflush(stderr);
  std::string text;
  FILE* file = _wfopen(path_.c_str(), L"rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  fclose(file);
  return text;
}

TestWindow::TestWindow(std::function<void()> on_destroy) : on_destroy_(std::move(on_destroy)) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &TestWindow::WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTestWindowClass;
    RegisterClassExW(&window_class);
    registered = true;
  }
  window_ = CreateWindowExW(0, kTestWindowClass, L"engine test", WS_OVERLAPPEDWINDOW, 20, 30, 400,
                            300, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

TestWindow::~TestWindow() {
  // Emptied first, so the callback runs only when the window is destroyed by something other than
  // this destructor.
  on_destroy_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
  // The quit message of that destruction must not end a later test's loop.
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void TestWindow::Attach(HWND child) {
  SetParent(child, window_);
  RECT client;
  GetClientRect(window_, &client);
  // Sized once; nothing here resizes the child when the window changes later.
  MoveWindow(child, client.left, client.top, client.right - client.left, client.bottom - client.top,
             TRUE);
}

LRESULT CALLBACK TestWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The constructor passes itself as the creation parameter. Messages that arrive before this
    // one find no user data and get the default handling.
    auto* self = static_cast<TestWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_DESTROY) {
    if (self->on_destroy_) self->on_destroy_();
    // Nulled after the callback, which can still use hwnd(), and before the destructor, which then
    // skips DestroyWindow.
    self->window_ = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvane_engine_testing
