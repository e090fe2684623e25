# The native plugins the host registers, in registration order: one line per plugin.
#
#   "<library target>|<registration function>|<header>|<source>"
#
# - library target: the CMake library that provides the registration function. A shared library
#   (a DLL) becomes a load-time import of orvanehub.exe and goes into the bundle; a static one is
#   linked into the executable.
# - registration function: the C function the registrant calls; it must end in
#   "RegisterWithRegistrar", and what comes before is the name of the plugin's registrar.
# - header: what the registrant includes for the function's declaration (found through the
#   target's include folders).
# - source: where the target comes from:
#     standin   a stand-in library built by plugins/ (stand-in engine only); its header is
#               generated under the name given;
#     FOLDER    a folder, relative to the top of the tree or absolute, added to the build; it
#               defines the target (an imported one must be GLOBAL);
#     (empty)   a target the project defines itself: the Cairn Core bridge.
#
# From this list the build generates the plugin registrant, the plugin libraries of the bundle,
# the import list the binary check expects and the registration order the end-to-end tests
# expect (plugins/plugin_registration.cmake). The Cairn Core bridge keeps its place: after the
# connectivity and file-selector plugins, before the geolocation, printing, sharing and
# URL-launching plugins; the build refuses a list that moves it.
set(ORVANE_PLUGIN_LIST
  "connectivity_plus_plugin|ConnectivityPlusWindowsPluginRegisterWithRegistrar|connectivity_plus_plugin.h|standin"
  "file_selector_windows_plugin|FileSelectorWindowsRegisterWithRegistrar|file_selector_windows_plugin.h|standin"
  "cairn_core_plugin_c_api|CairnCorePluginCApiRegisterWithRegistrar|cairn_core_bridge/cairn_core_plugin_c_api.h|"
  "geolocator_windows_plugin|GeolocatorWindowsRegisterWithRegistrar|geolocator_windows_plugin.h|standin"
  "printing_plugin|PrintingPluginRegisterWithRegistrar|printing_plugin.h|standin"
  "share_plus_plugin|SharePlusWindowsPluginCApiRegisterWithRegistrar|share_plus_plugin.h|standin"
  "url_launcher_windows_plugin|UrlLauncherWindowsRegisterWithRegistrar|url_launcher_windows_plugin.h|standin"
)
