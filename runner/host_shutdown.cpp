/*
 * Runs the host's last work at most once per process: the log is flushed after the jobs have
 * stopped, so lines logged until then go out too.
 */
#include "host_shutdown.h"

#include <string>

#include "app/app.h"
#include "logging/log.h"
#include "runner_trace.h"

void StopBackgroundWork() {
  // Main thread only, so a plain flag is enough.
  static bool stopped = false;
  if (stopped) {
    return;
  }
  stopped = true;
  for (cairn::App* app : cairn::App::List()) {
    app->heartbeat_controller()->StopJobs();
    AppendRunnerTraceForTesting(std::string("heartbeat-jobs stopped ") + app->name());
  }
  cairn::FlushLog();
  AppendRunnerTraceForTesting("log flushed");
}
