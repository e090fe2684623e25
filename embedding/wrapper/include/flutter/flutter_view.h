#ifndef EMBEDDING_WRAPPER_FLUTTER_VIEW_H_
#define EMBEDDING_WRAPPER_FLUTTER_VIEW_H_

#include <flutter_windows.h>

namespace flutter {

// FlutterView
//
// The engine's view: a child window the host places inside its own window. Does not own the
// view, which the engine destroys when it shuts down. Main thread only.
class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}

  FlutterView(const FlutterView&) = delete;
  FlutterView& operator=(const FlutterView&) = delete;

  // The view's window handle.
  HWND GetNativeWindow() const { return FlutterDesktopViewGetHWND(view_); }

 private:
  FlutterDesktopViewRef view_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_FLUTTER_VIEW_H_
