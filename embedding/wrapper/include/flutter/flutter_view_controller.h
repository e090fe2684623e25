#ifndef EMBEDDING_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_
#define EMBEDDING_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_

#include <flutter_windows.h>

#include <memory>
#include <optional>

#include "flutter/dart_project.h"
#include "flutter/flutter_engine.h"
#include "flutter/flutter_view.h"

namespace flutter {

// FlutterViewController
//
// Creates an engine from a project, runs it and creates its view at a given size. When the
// engine cannot run (its assets folder does not exist, for instance; the engine writes why on
// standard error) the controller keeps the engine, which never ran, and has no view: check
// view() before use. Destroying the controller destroys the view and shuts the engine down
// (registrars, and the plugins they own, go with it).
//
//   flutter::FlutterViewController controller(width, height, project);
//   if (!controller.engine() || !controller.view()) return false;
//
// Main thread only.
class FlutterViewController {
 public:
  // `width` and `height` are in physical pixels.
  FlutterViewController(int width, int height, const DartProject& project);
  ~FlutterViewController();

  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  // The engine; null only when it could not be created.
  FlutterEngine* engine() const { return engine_.get(); }
  // The view; null when the engine could not run.
  FlutterView* view() const { return view_.get(); }

  // Makes a frame pending: the engine presents one soon after, from the message loop.
  void ForceRedraw();

  // Offers a message of the top-level window to the engine first. A result when the engine
  // consumed the message (the window must then return it and do nothing else), else nullopt.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  std::unique_ptr<FlutterEngine> engine_;
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_
