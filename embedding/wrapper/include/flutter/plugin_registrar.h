#ifndef EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_H_
#define EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_H_

#include <memory>
#include <set>

#include "flutter/binary_messenger.h"

namespace flutter {

// Plugin
//
// Base of every plugin object. A plugin is owned by its registrar and destroyed with it.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// PluginRegistrar
//
// What a plugin registers with: the messenger of its engine, and ownership of the plugin.
// Portable: tests build one over an in-memory messenger. The Windows build derives
// PluginRegistrarWindows from it, over the engine's registrar handle.
//
// Main thread only. Destroying the registrar destroys its plugins first, while the messenger is
// still usable.
class PluginRegistrar {
 public:
  // `messenger` is not owned and must outlive the registrar.
  explicit PluginRegistrar(BinaryMessenger* messenger) : messenger_(messenger) {}
  virtual ~PluginRegistrar() { plugins_.clear(); }

  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  BinaryMessenger* messenger() { return messenger_; }

  // Takes ownership of `plugin`.
  void AddPlugin(std::unique_ptr<Plugin> plugin) { plugins_.insert(std::move(plugin)); }

 protected:
  void set_messenger(BinaryMessenger* messenger) { messenger_ = messenger; }

 private:
  BinaryMessenger* messenger_;
  std::set<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_H_
