#include "library_registry/registry_lock.h"

namespace cairn {

Mutex& RegistryLock() {
  // Leaked on purpose: a static destructor would close the lock while another thread (a
  // heartbeat worker reading the user agent) may still take it during process exit.
  static Mutex* const lock = new Mutex(Mutex::kModeRecursive);
  return *lock;
}

namespace {

// Creates the lock during static initialisation, before the program's entry point runs.
[[maybe_unused]] Mutex& g_registry_lock_at_startup = RegistryLock();

}  // namespace
}  // namespace cairn
