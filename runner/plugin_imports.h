#ifndef RUNNER_PLUGIN_IMPORTS_H_
#define RUNNER_PLUGIN_IMPORTS_H_

// Registration functions of the six plugins that live in libraries of their own, imports of the
// executable at load time. (The Cairn Core bridge's is linked into the executable:
// cairn_core_bridge/cairn_core_plugin_c_api.h.)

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

#endif  // RUNNER_PLUGIN_IMPORTS_H_
