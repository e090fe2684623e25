#ifndef EMBEDDING_WRAPPER_FLUTTER_ENGINE_H_
#define EMBEDDING_WRAPPER_FLUTTER_ENGINE_H_

#include <flutter_windows.h>

#include <functional>
#include <memory>
#include <string>

#include "flutter/binary_messenger.h"
#include "flutter/dart_project.h"

namespace flutter {

class BinaryMessengerImpl;

// FlutterEngine
//
// One engine, made from a DartProject; in the host it also plays the plugin registry (registrars
// by plugin name). It owns the engine handle until a FlutterViewController takes it over to run
// it (RelinquishEngine); from then on the controller shuts the engine down, and this object must
// not outlive the controller.
//
// Main thread only.
class FlutterEngine {
 public:
  // Creates the engine (not running). `project` is only read here.
  explicit FlutterEngine(const DartProject& project);
  // Destroys the engine when this object still owns it.
  ~FlutterEngine();

  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // The registrar of `plugin_name` (the same handle for the same name), owned by the engine.
  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(const std::string& plugin_name);

  // The engine's messenger, owned by this object.
  BinaryMessenger* messenger();

  void ReloadSystemFonts();

  // `callback` runs once on the main thread after the engine's next presented frame, then is
  // dropped; a later call replaces a callback that has not run yet. Never runs once the engine
  // has shut down.
  void SetNextFrameCallback(std::function<void()> callback);

  // Hands the engine handle to whoever will run and destroy it; this object keeps using it but
  // no longer destroys it.
  FlutterDesktopEngineRef RelinquishEngine();

  FlutterDesktopEngineRef engine() const { return engine_; }

 private:
  static void OnNextFrame(void* user_data);

  FlutterDesktopEngineRef engine_;
  bool owns_engine_ = true;
  std::unique_ptr<BinaryMessengerImpl> messenger_;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_FLUTTER_ENGINE_H_
