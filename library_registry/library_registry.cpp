/*
 * Keeps library versions in one sorted table and rebuilds the user agent text whenever a version
 * is stored, so that a read only copies a finished string. The public functions take
 * RegistryLock() before they touch g_registry, which Registry() creates when it is absent.
 * RegisterCoreLibraries() calls RegisterLibrary() with the lock already held, so the lock must
 * stay recursive.
 */
#include "library_registry/library_registry.h"

#include <cstring>
#include <map>

#include "library_registry/registry_lock.h"
#include "logging/log.h"
#include "platform/bytewise_less.h"
#include "platform/mutex.h"

namespace cairn {
namespace {

struct LibraryRegistry {
  std::map<std::string, std::string, BytewiseLess> libraries;
  std::string user_agent;
  bool core_libraries_registered = false;

  void ComposeUserAgent() {
    user_agent.clear();
    for (const auto& [name, version] : libraries) {
      user_agent += name;
      user_agent += '/';
      user_agent += version;
      user_agent += ' ';
    }
    // Drops the space after the last entry: "a/1 b/2 " becomes "a/1 b/2". The check matters for an
    // empty table, as pop_back() on an empty string is undefined.
    if (!user_agent.empty()) user_agent.pop_back();
  }
};

// GUARDED_BY(RegistryLock()). Created on first use and never destroyed (only the test hook
// deletes it).
LibraryRegistry* g_registry = nullptr;

// REQUIRES: RegistryLock() is held.
LibraryRegistry& Registry() {
  if (g_registry == nullptr) g_registry = new LibraryRegistry();
  return *g_registry;
}

}  // namespace

void RegisterLibrary(const char* name, const char* version) {
  ScopedMutexLock lock(RegistryLock());
  LibraryRegistry& registry = Registry();
  // operator[] inserts an empty version for a new name, so a new name and one stored with an empty
  // version look alike below, and neither logs a warning.
  std::string& stored = registry.libraries[name];
  if (!stored.empty()) {
    if (stored == version) return;
    LogWarning(
        "Library %s is already registered with version %s. This will be overridden with version "
        "%s.",
        name, stored.c_str(), version);
  }
  stored = version;
  registry.ComposeUserAgent();
}

void RegisterCoreLibraries() {
  ScopedMutexLock lock(RegistryLock());
  LibraryRegistry& registry = Registry();
  if (registry.core_libraries_registered) return;
  RegisterLibrary("cairn-cpp", "12.7.0");
  RegisterLibrary("cairn-cpp-os", "windows");
  RegisterLibrary("cairn-cpp-arch", "x86_64");
  RegisterLibrary("cairn-cpp-stl", "MD");
  RegisterLibrary("cairn-cpp-buildsrc", "github_action_built");
  registry.core_libraries_registered = true;
}

std::string UserAgent() {
  ScopedMutexLock lock(RegistryLock());
  return Registry().user_agent;
}

void ResetLibraryRegistryForTesting() {
  ScopedMutexLock lock(RegistryLock());
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace cairn
