#ifndef APP_APP_REGISTRY_H_
#define APP_APP_REGISTRY_H_

#include <vector>

#include "logging/logger.h"

namespace cairn {

class App;

// The process-wide app registry: an ordered table from app name to its entry (the app, not
// owned, and the app's own Logger, owned), and the default app, the one registered under
// kDefaultAppName (app.h).
//
// Names are ordered bytewise (unsigned bytes, a prefix before the longer name). The table is
// created by the first registration and lives, with its apps and loggers, until the process
// ends. Every operation takes RegistryLock() (registry_lock.h), the lock the library registry
// uses as well, for its own duration only; none holds it when it returns.
//
// Invariants: at most one entry per name; an entry's app is never null; the default app, when
// set, is the entry under kDefaultAppName.

// RegisterApp
//
// Enters `app` (never null) under its name, with a new Logger whose parent is the SystemLogger
// and whose level is Verbose, and makes it the default app when its name is kDefaultAppName.
// Logs the Debug line "Added app name=<name>: options, api_key=..., ... (0x<address>)".
// Returns `app`. When the name is already taken, logs the Assert "!existing_app" (which ends
// the process under the default log sink), changes nothing and returns nullptr: the entry in
// place, and the logger its heartbeat controller uses, are never replaced.
// Called by App::Create only; the registry owns nothing of `app` until the test hook runs.
App* RegisterApp(App* app);

// The app registered under exactly `name`, or nullptr.
App* FindRegisteredApp(const char* name);

// Every app but the default app in table order, then the default app when there is one.
std::vector<App*> ListRegisteredApps();

// The logger of the entry under `name`, or nullptr. It lives as long as the entry.
Logger* FindAppLogger(const char* name);

// Test hook: empties the table and forgets the default app, as if no app had been created,
// then destroys the apps that were registered and their loggers. Destroying an app shuts its
// heartbeat scheduler down (a running job finishes first), so no job outlives the data folder
// of a test. REQUIRES: no one uses a pointer to those apps any more, and the calling thread is
// not a heartbeat scheduler thread.
void ResetAppRegistryForTesting();

}  // namespace cairn

#endif  // APP_APP_REGISTRY_H_
