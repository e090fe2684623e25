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
// Owns its view controller, which owns the engine; both go away during WM_DESTROY. Main thread
// only: the next-frame callback and every engine callback run inside message dispatch.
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
  // What the engine runs.
  flutter::DartProject project_;

  // Present from OnCreated() until OnDestroying(). Declared after project_ so that it is
  // destroyed first.
  std::unique_ptr<flutter::FlutterViewController> flutter_controller_;
};

#endif  // RUNNER_FLUTTER_WINDOW_H_
