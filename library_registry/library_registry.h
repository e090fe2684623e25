#ifndef LIBRARY_REGISTRY_LIBRARY_REGISTRY_H_
#define LIBRARY_REGISTRY_LIBRARY_REGISTRY_H_

#include <string>

namespace cairn {

// The process-wide registry of client libraries and the user-agent text composed from it.
//
// One table maps each library name to one version, ordered bytewise by name (unsigned byte
// comparison, a prefix before the longer name). The user agent lists every entry as
// "<name>/<version>", separated by single spaces, in table order; it is recomposed after every
// change. The registry is created on first use and never destroyed.
//
// Every operation runs under RegistryLock() (registry_lock.h) and is safe from any thread.

// RegisterLibrary
//
// Stores `version` under `name`. Registering the version already stored changes nothing. When
// a different non-empty version is stored, logs the Warning
// "Library <name> is already registered with version <old>. This will be overridden with
// version <new>." and replaces it. Both arguments are NUL-terminated UTF-8, never null.
void RegisterLibrary(const char* name, const char* version);

// RegisterCoreLibraries
//
// Registers the five entries describing the app core's own build, once per process: "cairn-cpp"
// "12.7.0", "cairn-cpp-os" "windows", "cairn-cpp-arch" "x86_64", "cairn-cpp-stl" "MD",
// "cairn-cpp-buildsrc" "github_action_built". Later calls do nothing.
void RegisterCoreLibraries();

// UserAgent
//
// Returns a copy of the current user-agent text (empty while nothing is registered), so later
// changes never alter text a caller is still using.
std::string UserAgent();

// Test hook: forgets every entry and the core-libraries flag, as if the process had just started.
void ResetLibraryRegistryForTesting();

}  // namespace cairn

#endif  // LIBRARY_REGISTRY_LIBRARY_REGISTRY_H_
