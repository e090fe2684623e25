#ifndef PLUGINS_REGISTRATION_REPORT_H_
#define PLUGINS_REGISTRATION_REPORT_H_

#include <flutter_windows.h>

#include <string>

namespace orvane_standin {

// The calling thread's COM apartment (CoGetApartmentType): "sta", "main-sta", "mta",
// "implicit-mta", "neutral", or "none" when the thread has no apartment.
std::string CurrentApartmentName();

// When the environment variable STANDIN_PLUGIN_REPORT names a file, appends the line
//   plugin NAME registrar REGISTRAR apartment APARTMENT
// to it: what the stand-in plugin `name` was given at registration (the name `registrar` was
// requested for, "-" when the engine does not know it) and the apartment of the registering
// thread. The file is opened per line and appended to, so it may be the engine's transcript.
// Failures to write are ignored. Main thread only.
void ReportRegistration(FlutterDesktopPluginRegistrarRef registrar, const char* name);

}  // namespace orvane_standin

#endif  // PLUGINS_REGISTRATION_REPORT_H_
