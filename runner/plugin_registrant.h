#ifndef RUNNER_PLUGIN_REGISTRANT_H_
#define RUNNER_PLUGIN_REGISTRANT_H_

#include <flutter/flutter_engine.h>

// Registers every native plugin the Dart code uses with `registry`, in the order of the plugin
// list (plugins/plugin_list.cmake): connectivity, file selection, the Cairn Core bridge,
// geolocation, printing, sharing, URL launching. Each plugin gets the registrar of its own name.
// Called once per engine, on the main thread, before the engine's view is attached to the
// window. The build generates the definition from the list
// (plugins/templates/plugin_registrant.cpp.in).
void RegisterAllPlugins(flutter::FlutterEngine* registry);

#endif  // RUNNER_PLUGIN_REGISTRANT_H_
