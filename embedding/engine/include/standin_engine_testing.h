#ifndef EMBEDDING_ENGINE_STANDIN_ENGINE_TESTING_H_
#define EMBEDDING_ENGINE_STANDIN_ENGINE_TESTING_H_

// Functions of the engine stand-in (flutter_windows.dll) that a real engine does not have, for
// the stand-in plugins and the tests: they let a plugin say what it was given. The host never
// calls them. Main thread only, like the rest of the library.

#include "flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// The plugin name `registrar` was requested for (FlutterDesktopEngineGetPluginRegistrar), as
// UTF-8; valid while the registrar lives. Null for a null registrar.
FLUTTER_EXPORT const char* StandinPluginRegistrarGetName(FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // EMBEDDING_ENGINE_STANDIN_ENGINE_TESTING_H_
