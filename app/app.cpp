#include "app/app.h"

#include <memory>
#include <string>
#include <system_error>

#include "app/app_registry.h"
#include "app/default_options.h"
#include "library_registry/library_registry.h"
#include "logging/log.h"
#include "platform/semaphore.h"

namespace cairn {
namespace {

// The required fields still empty, in the order app_id, api_key, project_id, joined by ", ".
std::string MissingRequiredFields(const AppOptions& options) {
  std::string missing;
  const auto add_if_empty = [&missing](const char* value, const char* field) {
    if (*value != '\0') return;
    if (!missing.empty()) missing += ", ";
    missing += field;
  };
  add_if_empty(options.app_id(), "app_id");
  add_if_empty(options.api_key(), "api_key");
  add_if_empty(options.project_id(), "project_id");
  return missing;
}

}  // namespace

App::App(const char* name, const AppOptions& options) : name_(name), options_(options) {}

App::~App() = default;

std::string App::heartbeat_identifier() const {
  return std::string(options_.package_name()) + "." + name_;
}

App* App::Create(const AppOptions& options, const char* name, std::string* missing_fields) {
  if (App* existing = Find(name)) {
    LogError("App %s already created, options will not be applied.", name);
    return existing;
  }
  LogDebug("Creating Cairn App %s for %s", name, kSdkVersion);

  // Kept from the client's start-up sequence: proves early that the platform can create the
  // semaphores the scheduler needs. The outcome is not examined.
  LogDebug("Validating semaphore creation.");
  { Semaphore probe; }

  AppOptions completed = options;
  if (!CompleteRequiredFields(&completed)) {
    if (missing_fields != nullptr) *missing_fields = MissingRequiredFields(completed);
    return nullptr;
  }
  RegisterCoreLibraries();

  std::unique_ptr<App> created(new App(name, completed));
  App* app = RegisterApp(created.get());
  if (app == nullptr) return nullptr;  // Only with concurrent creations of one name.
  created.release();                   // Registered: lives until the process ends.

  Logger* logger = FindAppLogger(name);
  app->heartbeat_controller_ = std::make_shared<heartbeat::HeartbeatController>(
      app->heartbeat_identifier(), *logger, app->date_provider_);
  try {
    app->heartbeat_controller_->LogHeartbeat();
  } catch (const std::system_error&) {
    // The scheduler could not start its thread. The heartbeat is fire-and-forget: the app
    // stays usable, and nothing crosses this interface as an exception.
    LogError("Unable to schedule the heartbeat of app %s.", name);
  }
  return app;
}

App* App::Find(const char* name) { return FindRegisteredApp(name); }

std::vector<App*> App::List() { return ListRegisteredApps(); }

}  // namespace cairn
