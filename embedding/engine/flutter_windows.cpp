// The exported C interface (flutter_windows.h) over the engine's classes. Handles are the
// classes' addresses: FlutterDesktopEngineRef is an Engine, FlutterDesktopViewRef a View,
// FlutterDesktopPluginRegistrarRef a Registrar, FlutterDesktopMessengerRef a Messenger, and
// FlutterDesktopViewControllerRef a ViewController below.

#include "flutter_windows.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "engine.h"
#include "messenger.h"
#include "paths.h"
#include "standin_engine_testing.h"
#include "view.h"
#include "win_util.h"

namespace orvane_engine {
namespace {

// Owns the engine it runs; the view belongs to the engine.
struct ViewController {
  // Deleting the controller deletes the engine through this pointer, and the engine's view with
  // it.
  std::unique_ptr<Engine> engine;
};

// The Windows DPI at 100 % scaling, used when a monitor's own value cannot be had.
constexpr UINT kDefaultDpi = 96;

// The ref types are opaque to the host. These casts check nothing, so a ref must have come from
// this library and its object must still exist.
Engine* ToEngine(FlutterDesktopEngineRef ref) { return reinterpret_cast<Engine*>(ref); }
FlutterDesktopEngineRef ToRef(Engine* engine) {
  return reinterpret_cast<FlutterDesktopEngineRef>(engine);
}
ViewController* ToController(FlutterDesktopViewControllerRef ref) {
  return reinterpret_cast<ViewController*>(ref);
}
Registrar* ToRegistrar(FlutterDesktopPluginRegistrarRef ref) {
  return reinterpret_cast<Registrar*>(ref);
}
Messenger* ToMessenger(FlutterDesktopMessengerRef ref) { return reinterpret_cast<Messenger*>(ref); }
FlutterDesktopMessengerRef ToRef(Messenger* messenger) {
  return reinterpret_cast<FlutterDesktopMessengerRef>(messenger);
}

// A null path stays empty, which means "none given" in EngineProperties, instead of becoming the
// folder itself.
std::wstring ResolvedPath(const std::wstring& folder, const wchar_t* path) {
  return path == nullptr ? std::wstring() : ResolveAgainst(folder, path);
}

}  // namespace
}  // namespace orvane_engine

using namespace orvane_engine;  // this file only implements the C functions

// Copies the strings out of `properties`, so the host may free them once this returns. Relative
// paths are taken from the executable's folder, not the working folder. The engine returned is not
// running and is the caller's to destroy until a view controller takes it.
FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* properties) {
  if (properties == nullptr) return nullptr;
  const std::wstring folder = ExecutableFolder();
  EngineProperties resolved;
  resolved.assets_path = ResolvedPath(folder, properties->assets_path);
  resolved.icu_data_path = ResolvedPath(folder, properties->icu_data_path);
  resolved.aot_library_path = ResolvedPath(folder, properties->aot_library_path);
  if (properties->dart_entrypoint != nullptr) {
    resolved.dart_entrypoint = properties->dart_entrypoint;
  }
  if (properties->dart_entrypoint_argv != nullptr) {
    for (int i = 0; i < properties->dart_entrypoint_argc; ++i) {
      // A null argument becomes an empty string instead of being skipped, so the arguments after
      // it keep their positions.
      const char* argument = properties->dart_entrypoint_argv[i];
      resolved.dart_arguments.emplace_back(argument == nullptr ? "" : argument);
    }
  }
  return ToRef(new Engine(std::move(resolved)));
}

// A false result means nothing was destroyed: the ref was null, or the engine belongs to a
// controller whose unique_ptr would delete it a second time.
bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return false;
  // An engine run by a view controller is destroyed with the controller, not alone.
  if (ToEngine(engine)->owned_by_controller) return false;
  delete ToEngine(engine);
  return true;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (engine != nullptr) ToEngine(engine)->ReloadSystemFonts();
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              FlutterDesktopOnNextFrameCallback callback,
                                              void* user_data) {
  if (engine != nullptr) ToEngine(engine)->SetNextFrameCallback(callback, user_data);
}

// The handle is the address of a Registrar that the engine holds by unique_ptr, so it stays the
// same when more registrars are added. It is good until the engine is destroyed.
FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(
    FlutterDesktopEngineRef engine, const char* plugin_name) {
  if (engine == nullptr || plugin_name == nullptr) return nullptr;
  return reinterpret_cast<FlutterDesktopPluginRegistrarRef>(
      ToEngine(engine)->GetRegistrar(plugin_name));
}

// Lends the engine's own reference without counting a new one. A host that keeps the messenger
// beyond the engine's life must call FlutterDesktopMessengerAddRef first.
FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return engine == nullptr ? nullptr : ToRef(ToEngine(engine)->messenger());
}

// Ownership passes to the controller only after Run has succeeded. On a null result the caller
// still owns the engine it passed and has to destroy it. The check of owned_by_controller refuses
// a second controller, whose unique_ptr would delete the same engine again.
FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  if (engine == nullptr || ToEngine(engine)->owned_by_controller) return nullptr;
  if (!ToEngine(engine)->Run(width, height)) return nullptr;
  ToEngine(engine)->owned_by_controller = true;
  auto* controller = new ViewController{std::unique_ptr<Engine>(ToEngine(engine))};
  return reinterpret_cast<FlutterDesktopViewControllerRef>(controller);
}

// Deleting null does nothing, so no check is needed. The engine goes too, which ends the engine,
// view and registrar refs obtained from it.
void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  delete ToController(controller);
}

// The engine returned is borrowed: the controller keeps ownership, and FlutterDesktopEngineDestroy
// refuses it.
FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  return controller == nullptr ? nullptr : ToRef(ToController(controller)->engine.get());
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(
    FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) return nullptr;
  return reinterpret_cast<FlutterDesktopViewRef>(ToController(controller)->engine->view());
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  if (controller != nullptr) ToController(controller)->engine->ForceRedraw();
}

// The decision rests on the message number alone; the window and the message parameters are not
// passed on. When the result is false, the host goes on handling the message itself.
bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam,
    LPARAM lparam, LRESULT* result) {
  // The stand-in has no input, accessibility or platform-view handling of its own that needs the
  // top-level window's messages: it consumes only those a test asks it to.
  if (controller == nullptr || result == nullptr) return false;
  return ToController(controller)->engine->HandleTopLevelWindowMessage(message, result);
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view == nullptr ? nullptr : reinterpret_cast<View*>(view)->hwnd();
}

// Gives the same messenger as FlutterDesktopEngineGetMessenger, reached through the registrar's
// engine and likewise not counted.
FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar == nullptr ? nullptr : ToRef(ToRegistrar(registrar)->engine->messenger());
}

// One handler is kept per registrar: a later call replaces the earlier one, and nullptr goes back
// to having none.
void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopOnPluginRegistrarDestroyed callback) {
  if (registrar != nullptr) ToRegistrar(registrar)->destruction_handler = callback;
}

// The text belongs to the registrar and lasts as long as it does, so a host that needs it longer
// must copy it.
const char* StandinPluginRegistrarGetName(FlutterDesktopPluginRegistrarRef registrar) {
  return registrar == nullptr ? nullptr : ToRegistrar(registrar)->name.c_str();
}

// A null reply function means that no answer is wanted. The null checks are left to the call
// below.
bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, size_t message_size) {
  return FlutterDesktopMessengerSendWithReply(messenger, channel, message, message_size, nullptr,
                                              nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, size_t message_size,
                                          FlutterDesktopBinaryReply reply, void* user_data) {
  if (messenger == nullptr || channel == nullptr) return false;
  // A null pointer carries no bytes, so the size is forced to 0 and the pair describes an empty
  // message whatever size was passed.
  if (message == nullptr) message_size = 0;
  return ToMessenger(messenger)->Send(channel, message, message_size, reply, user_data);
}

// `handle` is the response_handle of a message given to the host's callback. It may be answered
// after that callback has returned.
void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  if (messenger == nullptr || handle == nullptr) return;
  ToMessenger(messenger)->SendResponse(handle, data, data_length);
}

// A null callback removes the channel's handler. `user_data` is handed back to the callback as it
// is, so what it points to must outlive the registration.
void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (messenger == nullptr || channel == nullptr) return;
  ToMessenger(messenger)->SetCallback(channel, callback, user_data);
}

// Returns its argument, null included, so that the call can be written inside an assignment. Each
// reference taken here needs one FlutterDesktopMessengerRelease.
FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger) {
  if (messenger != nullptr) ToMessenger(messenger)->AddRef();
  return messenger;
}

void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger) {
  if (messenger != nullptr) ToMessenger(messenger)->Release();
}

// A messenger kept by a reference outlives its engine but stops being available at shut-down. Null
// counts as not available.
bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger) {
  return messenger != nullptr && ToMessenger(messenger)->IsAvailable();
}

// Windows reports the same value for both axes, so the horizontal one is enough: 144 at 150 %
// scaling, for example. A null monitor, a failed call or a zero value gives 96.
UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) ||
      dpi_x == 0) {
    return kDefaultDpi;
  }
  return dpi_x;
}

void FlutterDesktopResyncOutputStreams(void) {
  // This library shares the host's C runtime (and so its stdout and stderr, whatever the host
  // reopened them on); its C++ streams are its own and write through that C runtime. Resync them:
  // synchronised with stdio, error states cleared, pending output flushed.
  std::ios::sync_with_stdio(true);
  // A stream with an error state set discards what is written to it, so a write that failed before
  // the host reopened its output would otherwise silence the stream for good.
  std::cout.clear();
  std::cerr.clear();
  std::wcout.clear();
  std::wcerr.clear();
  fflush(stdout);
  fflush(stderr);
}
