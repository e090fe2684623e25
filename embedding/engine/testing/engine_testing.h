#ifndef EMBEDDING_ENGINE_TESTING_ENGINE_TESTING_H_
#define EMBEDDING_ENGINE_TESTING_ENGINE_TESTING_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane_engine_testing {

// TestBundle
//
// A temporary application bundle for one test: a fresh folder holding "flutter_assets", and a
// fresh transcript file named by STANDIN_DART_TRANSCRIPT. The destructor removes the folder and
// clears STANDIN_DART_TRANSCRIPT and STANDIN_DART_SCRIPT. Main thread only; one at a time.
class TestBundle {
 public:
  TestBundle();
  ~TestBundle();

  TestBundle(const TestBundle&) = delete;
  TestBundle& operator=(const TestBundle&) = delete;

  const std::wstring& folder() const { return folder_; }
  std::wstring assets_path() const { return folder_ + L"\\flutter_assets"; }
  // A folder that does not exist.
  std::wstring missing_assets_path() const { return folder_ + L"\\no_such_assets"; }

  // Writes `text` as the engine's default script, <assets>\standin_main.script.
  void WriteScript(const std::string& text) const;
  // Writes `text` to a file of the bundle folder and returns its path.
  std::wstring WriteFile(const std::wstring& name, const std::string& text) const;

  // The transcript's lines so far.
  std::vector<std::string> TranscriptLines() const;
  bool TranscriptHas(const std::string& line) const;
  // The transcript's lines that start with `prefix`, in order.
  std::vector<std::string> TranscriptLinesStartingWith(const std::string& prefix) const;

 private:
  std::wstring folder_;
  std::wstring transcript_path_;
};

// How long the pumping helpers wait by default: a patience, reached only when what a test
// waits for never comes, and long enough for a busy machine under Wine.
inline constexpr unsigned kPatienceMs = 30000;

// Dispatches this thread's messages until `done()` is true (checked before waiting and after
// every batch of messages) or `timeout_ms` has passed. Returns the last `done()`. A WM_QUIT seen
// here is put back (PostQuitMessage) and ends the pumping.
bool PumpUntil(const std::function<bool()>& done, unsigned timeout_ms = kPatienceMs);

// Dispatches this thread's messages until every message posted before the call has been
// handled (and whatever those handlers posted before the marker this posts). True unless
// `timeout_ms` passed first.
bool PumpPostedMessages(unsigned timeout_ms = kPatienceMs);

// Runs a plain GetMessage loop until WM_QUIT, or until `timeout_ms` has passed. True when the
// loop ended with WM_QUIT.
bool RunMessageLoop(unsigned timeout_ms = kPatienceMs);

// StderrCapture
//
// Sends the process's standard error (file descriptor 2, shared with every library of the
// process that uses the same C runtime) to a temporary file while it lives; Text() returns what
// was written so far.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();

  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() const;

 private:
  std::wstring path_;
  int saved_descriptor_ = -1;
};

// TestWindow
//
// A plain top-level window for hosting a view in tests (hidden unless shown). `on_destroy` runs
// during WM_DESTROY, then the window posts the quit message. The destructor destroys the window
// if it still exists. Main thread only.
class TestWindow {
 public:
  explicit TestWindow(std::function<void()> on_destroy = nullptr);
  ~TestWindow();

  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return window_; }
  bool destroyed() const { return window_ == nullptr; }

  // Makes `child` fill the client area (as the host attaches the view).
  void Attach(HWND child);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> on_destroy_;
  HWND window_ = nullptr;
};

}  // namespace orvane_engine_testing

#endif  // EMBEDDING_ENGINE_TESTING_ENGINE_TESTING_H_
