/*
 * Creates an engine, then a view controller on it, and hands the engine over to that controller.
 * If a step fails, the later members stay null, and the redraw and window-message methods test for
 * that before calling the C side.
 */
#include "flutter/flutter_view_controller.h"

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const DartProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  if (engine_->engine() == nullptr) {
    engine_.reset();
    return;
  }
  controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->engine());
  if (controller_ == nullptr) return;  // the engine stays ours, and is destroyed with us
  // From here on the controller ends the engine, so the wrapper must not destroy it a second time.
  engine_->RelinquishEngine();
  view_ = std::make_unique<FlutterView>(FlutterDesktopViewControllerGetView(controller_));
}

FlutterViewController::~FlutterViewController() {
  // The view wraps a handle obtained from the controller, so it goes first.
  view_.reset();
  if (controller_ != nullptr) FlutterDesktopViewControllerDestroy(controller_);
  // After the engine has shut down: its messenger wrapper and next-frame callback go last.
  engine_.reset();
}

void FlutterViewController::ForceRedraw() {
  if (controller_ != nullptr) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND hwnd, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  if (controller_ == nullptr) return std::nullopt;
  LRESULT result = 0;
  if (FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam,
                                                           lparam, &result)) {
    // A handled message may well have the result 0, which differs from nullopt, meaning not
    // handled.
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
