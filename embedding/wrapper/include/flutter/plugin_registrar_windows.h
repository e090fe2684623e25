#ifndef EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_
#define EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_

#include <flutter_windows.h>

#include <memory>

#include "flutter/binary_messenger_impl.h"
#include "flutter/plugin_registrar.h"

namespace flutter {

namespace internal {

// Holds a registrar's messenger. PluginRegistrarWindows derives from it before PluginRegistrar,
// so the messenger is made before, and destroyed after, the plugins that use it.
class RegistrarMessengerHolder {
 protected:
  explicit RegistrarMessengerHolder(FlutterDesktopPluginRegistrarRef registrar)
      : registrar_messenger_(std::make_unique<BinaryMessengerImpl>(
            FlutterDesktopPluginRegistrarGetMessenger(registrar))) {}

  std::unique_ptr<BinaryMessengerImpl> registrar_messenger_;
};

}  // namespace internal

// PluginRegistrarWindows
//
// The registrar a plugin registers with, over the engine's registrar handle: the engine's
// messenger (as a BinaryMessenger) and ownership of the plugins. Made and kept by
// PluginRegistrarManager, one per handle, and destroyed, plugins first, when the engine destroys
// the registrar. Main thread only.
class PluginRegistrarWindows : private internal::RegistrarMessengerHolder, public PluginRegistrar {
 public:
  // `registrar` is not owned; the engine keeps it alive at least as long as this object.
  explicit PluginRegistrarWindows(FlutterDesktopPluginRegistrarRef registrar)
      : internal::RegistrarMessengerHolder(registrar),
        PluginRegistrar(registrar_messenger_.get()),
        registrar_(registrar) {}
  ~PluginRegistrarWindows() override = default;

  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_
