#include "app/app_registry.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/app.h"
#include "library_registry/registry_lock.h"
#include "logging/log.h"
#include "platform/bytewise_less.h"
#include "platform/mutex.h"

namespace cairn {
namespace {

struct AppRegistryEntry {
  explicit AppRegistryEntry(App* registered_app)
      : app(registered_app), logger(&SystemLogger::Get(), kLogLevelVerbose) {}

  App* app;       // Not owned; never null.
  Logger logger;  // The app's heartbeat machinery logs through it; lives as long as the entry.
};

// Entries are held by pointer so that a logger's address never changes while its heartbeat
// controller uses it.
using AppTable = std::map<std::string, std::unique_ptr<AppRegistryEntry>, BytewiseLess>;

// GUARDED_BY(RegistryLock()). The table is created by the first registration and never
// destroyed (only the test hook empties it).
AppTable* g_table = nullptr;
App* g_default_app = nullptr;

}  // namespace

App* RegisterApp(App* app) {
  {
    ScopedMutexLock lock(RegistryLock());
    if (g_table == nullptr || g_table->find(app->name()) == g_table->end()) {
      if (std::strcmp(app->name(), kDefaultAppName) == 0) g_default_app = app;
      if (g_table == nullptr) g_table = new AppTable();
      (*g_table)[app->name()] = std::make_unique<AppRegistryEntry>(app);
      const AppOptions& options = app->options();
      LogDebug(
          "Added app name=%s: options, api_key=%s, app_id=%s, database_url=%s, "
          "messaging_sender_id=%s, storage_bucket=%s, project_id=%s (0x%08x)",
          app->name(), options.api_key(), options.app_id(), options.database_url(),
          options.messaging_sender_id(), options.storage_bucket(), options.project_id(),
          static_cast<unsigned int>(reinterpret_cast<uintptr_t>(app) & 0xffffffffu));
      return app;
    }
  }
  // Only concurrent creations of one name get here. The check and the insertion share one
  // hold of the lock, so the entry in place (and the logger its controller uses) stays.
  LogAssert("!existing_app");
  return nullptr;
}

App* FindRegisteredApp(const char* name) {
  ScopedMutexLock lock(RegistryLock());
  if (g_table == nullptr) return nullptr;
  const auto found = g_table->find(name);
  return found == g_table->end() ? nullptr : found->second->app;
}

std::vector<App*> ListRegisteredApps() {
  ScopedMutexLock lock(RegistryLock());
  std::vector<App*> apps;
  if (g_table == nullptr) return apps;
  apps.reserve(g_table->size());
  for (const auto& [name, entry] : *g_table) {
    if (entry->app != g_default_app) apps.push_back(entry->app);
  }
  if (g_default_app != nullptr) apps.push_back(g_default_app);
  return apps;
}

Logger* FindAppLogger(const char* name) {
  ScopedMutexLock lock(RegistryLock());
  if (g_table == nullptr) return nullptr;
  const auto found = g_table->find(name);
  return found == g_table->end() ? nullptr : &found->second->logger;
}

void ResetAppRegistryForTesting() {
  AppTable retired;
  {
    ScopedMutexLock lock(RegistryLock());
    if (g_table != nullptr) retired.swap(*g_table);
    g_default_app = nullptr;
  }
  // Outside the lock: destroying an app joins its scheduler thread, whose running job may be
  // waiting for the registry lock to read the user agent. Each app goes before its logger.
  for (auto& [name, entry] : retired) {
    delete entry->app;
    entry->app = nullptr;
  }
}

}  // namespace cairn
