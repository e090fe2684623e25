#ifndef APP_APP_H_
#define APP_APP_H_

#include <memory>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "heartbeat/date_provider.h"
#include "heartbeat/heartbeat_controller.h"

namespace cairn {

// The name that makes an app the default app. App::List puts the default app last.
inline constexpr char kDefaultAppName[] = "__CAIRNAPP_DEFAULT";

// The SDK version named in the creation log line.
inline constexpr char kSdkVersion[] = "Cairn C++ 12.7.0";

// App
//
// A named, configured instance of the Cairn client: its name, its options after completion from
// the default configuration, and the heartbeat controller that records, once per UTC day, that
// the app was used.
//
// Apps come into being only through App::Create, are registered in the process-wide app
// registry (app_registry.h) under their name and are never destroyed while the process runs;
// callers hold plain pointers. Only the registry's test hook destroys apps.
//
// Threads: App::Create, App::Find and App::List may be called from any thread (each registry
// step takes the registry lock), but creating one name from two threads at once is a broken
// invariant (see RegisterApp). The accessors are safe from any thread: nothing changes after
// creation.
class App {
 public:
  ~App();

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // App::Create
  //
  // Returns the app registered under `name` (NUL-terminated UTF-8, never null). When one
  // exists, logs the Error "App <name> already created, options will not be applied." and
  // returns it unchanged. Otherwise completes a copy of `options` from the default
  // configuration (CompleteRequiredFields); when app_id, api_key or project_id is still empty,
  // returns nullptr and allocates and registers nothing (the completion logged why). Else
  // registers the core libraries, creates and registers the app with its own logger, creates
  // its heartbeat controller and queues today's heartbeat, without waiting for it.
  //
  // When the result is nullptr and `missing_fields` is not null, stores in *missing_fields the
  // required fields still empty after completion, in the order app_id, api_key, project_id,
  // joined by ", " (e.g. "app_id, project_id"); it is left untouched otherwise.
  static App* Create(const AppOptions& options, const char* name,
                     std::string* missing_fields = nullptr);

  // The app registered under exactly `name` (bytewise, case-sensitive), or nullptr.
  static App* Find(const char* name);

  // Every registered app except the default app, in bytewise name order, then the default app
  // when there is one. A fresh vector; the apps stay owned by the registry.
  static std::vector<App*> List();

  // The name the app was created under; valid as long as the app.
  const char* name() const { return name_.c_str(); }
  // The options after completion.
  const AppOptions& options() const { return options_; }
  // "<package_name>.<name>": names the app's heartbeat file.
  std::string heartbeat_identifier() const;
  // Shared with whoever asks; set during App::Create, never null afterwards.
  std::shared_ptr<heartbeat::HeartbeatController> heartbeat_controller() const {
    return heartbeat_controller_;
  }

 private:
  App(const char* name, const AppOptions& options);

  const std::string name_;
  const AppOptions options_;
  // Handed to the controller by reference, so declared before it: the controller (and its
  // scheduler thread) goes first when an app is destroyed.
  heartbeat::DateProviderImpl date_provider_;
  std::shared_ptr<heartbeat::HeartbeatController> heartbeat_controller_;
};

}  // namespace cairn

#endif  // APP_APP_H_
