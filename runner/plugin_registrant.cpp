/*
 * Connects the engine to its native plugins: for each one it asks the engine for a registrar by
 * name and passes that straight to the plugin's registration function. The engine pointer is used
 * unchecked, so the caller confirms first that it exists, as FlutterWindow::OnCreated() does.
 */
#include "plugin_registrant.h"

#include "cairn_core_bridge/cairn_core_plugin_c_api.h"
#include "standin_plugins.h"

void RegisterAllPlugins(flutter::FlutterEngine* registry) {
  ConnectivityPlusWindowsPluginRegisterWithRegistrar(
      registry->GetRegistrarForPlugin("ConnectivityPlusWindowsPlugin"));
  FileSelectorWindowsRegisterWithRegistrar(registry->GetRegistrarForPlugin("FileSelectorWindows"));
  CairnCorePluginCApiRegisterWithRegistrar(registry->GetRegistrarForPlugin("CairnCorePluginCApi"));
  GeolocatorWindowsRegisterWithRegistrar(registry->GetRegistrarForPlugin("GeolocatorWindows"));
  PrintingPluginRegisterWithRegistrar(registry->GetRegistrarForPlugin("PrintingPlugin"));
  SharePlusWindowsPluginCApiRegisterWithRegistrar(
      registry->GetRegistrarForPlugin("SharePlusWindowsPluginCApi"));
  UrlLauncherWindowsRegisterWithRegistrar(registry->GetRegistrarForPlugin("UrlLauncherWindows"));
}
