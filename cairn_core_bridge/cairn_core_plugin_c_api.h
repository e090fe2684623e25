#ifndef CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_C_API_H_
#define CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_C_API_H_

// The Cairn Core bridge's registration function, exported by the executable (Windows build
// only). It is the executable's only export; the runner's plugin registrant calls it with the
// registrar the engine gives for the plugin name "CairnCorePluginCApi".

#include <flutter_windows.h>

extern "C" {

// Gets the PluginRegistrarWindows of `registrar` from the process-wide registrar manager (made
// on the first request for the handle, destroyed with its plugins when the engine destroys the
// registrar) and registers the core plugin with it (CairnCorePlugin::RegisterWithRegistrar).
// A null handle registers nothing. Main thread only.
__declspec(dllexport) void CairnCorePluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

}  // extern "C"

#endif  // CAIRN_CORE_BRIDGE_CAIRN_CORE_PLUGIN_C_API_H_
