#ifndef PLUGINS_STANDIN_PLUGINS_H_
#define PLUGINS_STANDIN_PLUGINS_H_

// Registration functions of the six plugin libraries, as their users import them (load-time
// imports of the host executable). The Cairn Core bridge is not among them: it is linked into
// the executable (cairn_core_bridge/cairn_core_plugin_c_api.h).

#include "flutter_windows.h"

extern "C" {

__declspec(dllimport) void ConnectivityPlusWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
__declspec(dllimport) void FileSelectorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
__declspec(dllimport) void GeolocatorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
__declspec(dllimport) void PrintingPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
__declspec(dllimport) void SharePlusWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
__declspec(dllimport) void UrlLauncherWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

}  // extern "C"

#endif  // PLUGINS_STANDIN_PLUGINS_H_
