#ifndef RUNNER_FLUTTER_WINDOW_H_
#define RUNNER_FLUTTER_WINDOW_H_

#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>

#include <memory>

#include "win32_window.h"

// FlutterWindow
//
// The top-level window that hosts the Flutter view. Once its native window exists it creates
// the view controller (and with it the engine) at the client size, registers every plugin,
// makes the engine's view its child content, and shows itself after the engine's next frame,
// so it is never shown blank. The engine gets the first chance at every window message.
//
// The end of the host: when the window goes (WM_DESTROY), or earlier, inside WM_ENDSESSION,
// when Windows ends the session or an installer's Restart Manager asks the host to close: the
// engine shuts down, then StopBackgroundWork() (host_shutdown.h) stops the apps' heartbeat jobs
// and flushes the log. A session end does all of that before the handler returns, since
// Windows may end the process as soon as it has.
//
// Owns its view controller, which owns the engine; both go away during WM_DESTROY or
// WM_ENDSESSION. Main thread only: the next-frame callback and every engine callback run inside
// message dispatch.
class FlutterWindow : public Win32Window {
 public:
  // Keeps a copy of `project` for the engine it creates later.
  explicit FlutterWindow(const flutter::DartProject& project);
  ~FlutterWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                        LPARAM const lparam) noexcept override;
  bool OnCreated() override;
  void OnDestroying() override;

 private:
  // Once the view controller exists: shuts the engine down, then stops the host's background
  // work. Does nothing without a controller.
  void ShutDown();

  // WM_ENDSESSION with TRUE: the session ends (log-off, shut-down) or, with `close_app`, an
  // installer asks the host to close. Shuts down; for `close_app` the window then goes, which
  // ends the message loop. Otherwise the window stays until Windows ends the process.
  void EndForSession(bool close_app);

  // What the engine runs.
  flutter::DartProject project_;

  // Present from OnCreated() until OnDestroying(). Declared after project_ so that it is
  // destroyed first.
  std::unique_ptr<flutter::FlutterViewController> flutter_controller_;
};

#endif  // RUNNER_FLUTTER_WINDOW_H_
