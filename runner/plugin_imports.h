#ifndef RUNNER_PLUGIN_IMPORTS_H_
#define RUNNER_PLUGIN_IMPORTS_H_

// Registration functions of the native plugins. Six come from plugin libraries that the
// executable imports at load time; the Cairn Core bridge's is linked into the executable,
// which exports it.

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

// Linked into the executable from the Cairn Core bridge, and the executable's only export.
void CairnCorePluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);

}  // extern "C"

#endif  // RUNNER_PLUGIN_IMPORTS_H_
