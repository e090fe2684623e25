#include "flutter_window.h"

#include <optional>
#include <string>
#include <utility>

#include "crash/crash_reporter.h"
#include "host_shutdown.h"
#include "plugin_registrant.h"
#include "runner_trace.h"

FlutterWindow::FlutterWindow(const flutter::DartProject& project) : project_(project) {}

FlutterWindow::~FlutterWindow() = default;

bool FlutterWindow::OnCreated() {
  if (!Win32Window::OnCreated()) {
    return false;
  }

  AppendRunnerTimeForTesting("window-created");
  RECT frame = ClientArea();
  AppendRunnerTraceForTesting("client " + std::to_string(frame.right - frame.left) + " " +
                              std::to_string(frame.bottom - frame.top));

  // The view fills the client area, so it starts at the client size.
  flutter_controller_ = std::make_unique<flutter::FlutterViewController>(
      frame.right - frame.left, frame.bottom - frame.top, project_);
  // The engine could not start (the embedding reports why on its own).
  if (!flutter_controller_->engine() || !flutter_controller_->view()) {
    return false;
  }
  AppendRunnerTimeForTesting("engine-started");
  RegisterAllPlugins(flutter_controller_->engine());
  AppendRunnerTimeForTesting("plugins-registered");
  AttachChildContent(flutter_controller_->view()->GetNativeWindow());

  // Shown only once there is something to show. The engine owns the callback and drops it
  // with itself, so it never outlives this window.
  flutter_controller_->engine()->SetNextFrameCallback([this]() {
    AppendRunnerTraceForTesting(std::string("first-frame visible ") +
                                (::IsWindowVisible(GetHandle()) ? "1" : "0"));
    // The crash reporter's dump writer is loaded after the first frame, not on its way.
    AppendRunnerTraceForTesting(std::string("first-frame dbghelp ") +
                                (::GetModuleHandleW(L"dbghelp.dll") != nullptr ? "1" : "0"));
    AppendRunnerTraceForTesting("first-frame-time-ms " +
                                std::to_string(WallClockMillisecondsForTesting()));
    ShowNormal();
    AppendRunnerTimeForTesting("shown");
    AppendRunnerTraceForTesting(std::string("shown visible ") +
                                (::IsWindowVisible(GetHandle()) ? "1" : "0"));
    // Off the start-up path: the crash handler process starts once the window shows.
    StartCrashHandler();
  });

  // The engine may have finished its first frame before the callback was set: make sure
  // another frame follows.
  flutter_controller_->ForceRedraw();
  return true;
}

void FlutterWindow::OnDestroying() {
  ShutDown();
  Win32Window::OnDestroying();
}

void FlutterWindow::ShutDown() {
  // Nothing has run yet (CreateNativeWindow() destroys an earlier window first), or the
  // shut-down is done already (a session end, then WM_DESTROY).
  if (!flutter_controller_) {
    return;
  }
  // Absent before it goes away: messages sent while the engine shuts down must not reach it.
  std::unique_ptr<flutter::FlutterViewController> controller = std::move(flutter_controller_);
  controller.reset();
  StopBackgroundWork();
}

void FlutterWindow::EndForSession(bool close_app) {
  ShutDown();
  // WM_DESTROY posts the quit message: the loop ends and the host exits with 0. After a
  // log-off or shut-down Windows ends the process once every program has answered; the window
  // stays until then, so that a host left running could still be closed.
  if (close_app) {
    CloseNativeWindow();
  }
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT const message, WPARAM const wparam,
                                     LPARAM const lparam) noexcept {
  // The engine sees every message first; what it consumes goes no further.
  if (flutter_controller_) {
    std::optional<LRESULT> result =
        flutter_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (result) {
      return *result;
    }
  }

  switch (message) {
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      // Windows sends these from another thread; a posted one is another program's, and ends
      // nothing.
      if ((::InSendMessageEx(nullptr) & ISMEX_SEND) == 0) {
        return message == WM_QUERYENDSESSION ? TRUE : 0;
      }
      break;
  }

  switch (message) {
    case WM_QUERYENDSESSION:
      // The host may always end: StopBackgroundWork() leaves nothing half done.
      AppendRunnerTraceForTesting(std::string("query-end-session closeapp ") +
                                  ((lparam & ENDSESSION_CLOSEAPP) ? "1" : "0"));
      return TRUE;

    case WM_ENDSESSION:
      AppendRunnerTraceForTesting(std::string("end-session ending ") + (wparam ? "1" : "0") +
                                  " closeapp " + ((lparam & ENDSESSION_CLOSEAPP) ? "1" : "0"));
      // FALSE: the end was cancelled, the host carries on. TRUE ends the host only when it is
      // an installer's close (ENDSESSION_CLOSEAPP: the window goes, the host exits) or the
      // session really ends (the system says it is shutting down); any other program's
      // WM_ENDSESSION would leave a window without its engine, and is ignored.
      if (wparam) {
        const bool close_app = (lparam & ENDSESSION_CLOSEAPP) != 0;
        if (close_app || ::GetSystemMetrics(SM_SHUTTINGDOWN) != 0) {
          EndForSession(close_app);
        }
      }
      return 0;

    case WM_FONTCHANGE:
      // A controller whose engine could not be created stays until OnDestroying().
      if (flutter_controller_ && flutter_controller_->engine()) {
        flutter_controller_->engine()->ReloadSystemFonts();
      }
      break;
  }

  return Win32Window::HandleMessage(window, message, wparam, lparam);
}
