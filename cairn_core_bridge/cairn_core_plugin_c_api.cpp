/*
 * Resolves the engine's C registrar handle to the C++ Windows registrar that the plugin's
 * registration takes, and passes it on; when there is no such registrar, the plugin is not
 * registered.
 */
#include "cairn_core_bridge/cairn_core_plugin_c_api.h"

#include "cairn_core_bridge/cairn_core_plugin.h"
#include "flutter/plugin_registrar_manager.h"
#include "flutter/plugin_registrar_windows.h"

void CairnCorePluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  flutter::PluginRegistrarWindows* registrar_windows =
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
          registrar);
  if (registrar_windows == nullptr) return;
  cairn_core_windows::CairnCorePlugin::RegisterWithRegistrar(registrar_windows);
}
