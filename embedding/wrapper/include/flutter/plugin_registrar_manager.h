#ifndef EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_MANAGER_H_
#define EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_MANAGER_H_

#include <flutter_windows.h>

#include <map>
#include <memory>

#include "flutter/plugin_registrar.h"

namespace flutter {

// PluginRegistrarManager
//
// The process-wide keeper of registrar objects: one per engine registrar handle, made on the
// first request and destroyed (with the plugins it owns) when the engine destroys that
// registrar, through the registrar's destruction handler.
//
//   auto* registrar = flutter::PluginRegistrarManager::GetInstance()
//                         ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar_ref);
//   registrar->AddPlugin(std::make_unique<MyPlugin>(registrar));
//
// Each library that links the wrapper has its own manager (its own copy of this code), which
// keeps the registrars that library asked for. Made on first use and never destroyed. Main
// thread only.
class PluginRegistrarManager {
 public:
  static PluginRegistrarManager* GetInstance();

  PluginRegistrarManager(const PluginRegistrarManager&) = delete;
  PluginRegistrarManager& operator=(const PluginRegistrarManager&) = delete;

  // The registrar object of `registrar_ref`, of class T (constructible from the handle): made on
  // the first request, then the same object. Null for a null handle, or when the object kept for
  // the handle is not a T.
  template <class T>
  T* GetRegistrar(FlutterDesktopPluginRegistrarRef registrar_ref) {
    if (registrar_ref == nullptr) return nullptr;
    const auto found = registrars_.find(registrar_ref);
    if (found != registrars_.end()) return dynamic_cast<T*>(found->second.get());
    auto registrar = std::make_unique<T>(registrar_ref);
    T* result = registrar.get();
    registrars_.emplace(registrar_ref, std::move(registrar));
    FlutterDesktopPluginRegistrarSetDestructionHandler(registrar_ref, &OnRegistrarDestroyed);
    return result;
  }

 private:
  PluginRegistrarManager() = default;

  static void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar_ref);

  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_PLUGIN_REGISTRAR_MANAGER_H_
