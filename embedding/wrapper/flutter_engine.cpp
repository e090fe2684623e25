/*
 * Wraps the C engine handle: the constructor turns a project into the C properties, creates the
 * engine and puts a messenger over it, and the other methods forward to that handle. The
 * destructor destroys the engine unless RelinquishEngine gave it away first. The C side gets this
 * object's address for the next-frame callback, so the object must stay in place while one is
 * pending.
 */
#include "flutter/flutter_engine.h"

#include <utility>
#include <vector>

#include "flutter/binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const DartProject& project) {
  // Holds pointers, not copies: the argument strings must stay alive until the create call below.
  std::vector<const char*> argv;
  for (const std::string& argument : project.dart_entrypoint_arguments()) {
    argv.push_back(argument.c_str());
  }
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  properties.dart_entrypoint_argc = static_cast<int>(argv.size());
  properties.dart_entrypoint_argv = argv.empty() ? nullptr : argv.data();
  engine_ = FlutterDesktopEngineCreate(&properties);
  messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
}

FlutterEngine::~FlutterEngine() {
  if (owns_engine_ && engine_ != nullptr) FlutterDesktopEngineDestroy(engine_);
}

FlutterDesktopPluginRegistrarRef FlutterEngine::GetRegistrarForPlugin(
    const std::string& plugin_name) {
  return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
}

BinaryMessenger* FlutterEngine::messenger() { return messenger_.get(); }

void FlutterEngine::ReloadSystemFonts() { FlutterDesktopEngineReloadSystemFonts(engine_); }

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_callback_ = std::move(callback);
  // An empty callback registers a null function, so OnNextFrame is not passed with nothing to run.
  FlutterDesktopEngineSetNextFrameCallback(engine_, next_frame_callback_ ? &OnNextFrame : nullptr,
                                           this);
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  // Only the duty to destroy moves; engine_ stays set, so the other methods keep working.
  owns_engine_ = false;
  return engine_;
}

void FlutterEngine::OnNextFrame(void* user_data) {
  auto* self = static_cast<FlutterEngine*>(user_data);
  // Dropped before it runs: the callback may set a new one, or destroy this engine.
  std::function<void()> callback = std::move(self->next_frame_callback_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  self->next_frame_callback_ = nullptr;
  if (callback) callback();
}

}  // namespace flutter
