// One stand-in plugin library. CMake builds this file once per plugin, naming the exported
// registration function (ORVANE_STANDIN_REGISTER_FUNCTION) and the plugin
// (ORVANE_STANDIN_PLUGIN_NAME).

#include <flutter_windows.h>

#include "standin_plugin.h"

extern "C" __declspec(dllexport) void ORVANE_STANDIN_REGISTER_FUNCTION(
    FlutterDesktopPluginRegistrarRef registrar) {
  orvane_standin::RegisterStandinPlugin(registrar, ORVANE_STANDIN_PLUGIN_NAME);
}
