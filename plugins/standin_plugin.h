#ifndef PLUGINS_STANDIN_PLUGIN_H_
#define PLUGINS_STANDIN_PLUGIN_H_

#include <flutter_windows.h>

#include <string>

namespace orvane_standin {

// The channel of the stand-in plugin `name`: "orvane.standin/" + name.
std::string ChannelName(const char* name);

// Registers the stand-in plugin `name` with `registrar`: a plugin, owned by the registrar's
// PluginRegistrarWindows, that answers every message on ChannelName(name) with `name` as a
// standard-codec string. With STANDIN_PLUGIN_REPORT set, first reports what it was given
// (registration_report.h). Main thread only; a null registrar is ignored.
void RegisterStandinPlugin(FlutterDesktopPluginRegistrarRef registrar, const char* name);

}  // namespace orvane_standin

#endif  // PLUGINS_STANDIN_PLUGIN_H_
