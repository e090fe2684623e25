#include "flutter/plugin_registrar_manager.h"

namespace flutter {

PluginRegistrarManager* PluginRegistrarManager::GetInstance() {
  static PluginRegistrarManager* instance = new PluginRegistrarManager();
  return instance;
}

void PluginRegistrarManager::OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar_ref) {
  PluginRegistrarManager* manager = GetInstance();
  const auto found = manager->registrars_.find(registrar_ref);
  if (found == manager->registrars_.end()) return;
  // Out of the map first: the plugins' destructors may ask the manager for registrars.
  std::unique_ptr<PluginRegistrar> registrar = std::move(found->second);
  manager->registrars_.erase(found);
  registrar.reset();
}

}  // namespace flutter
