#ifndef LIBRARY_REGISTRY_REGISTRY_LOCK_H_
#define LIBRARY_REGISTRY_REGISTRY_LOCK_H_

#include "platform/mutex.h"

namespace cairn {

// RegistryLock
//
// The process-wide recursive lock of the app core's registries: the library registry
// (library_registry.h) and the app registry take it for every read and change of their tables.
// Being recursive, a registry operation may call another while holding it.
//
// Created during static initialisation (or on the first call, if that comes earlier) and never
// destroyed, so it stays usable from any thread until the process ends. Thread-safe.
Mutex& RegistryLock();

}  // namespace cairn

#endif  // LIBRARY_REGISTRY_REGISTRY_LOCK_H_
