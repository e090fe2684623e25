#ifndef RUNNER_HOST_SHUTDOWN_H_
#define RUNNER_HOST_SHUTDOWN_H_

// StopBackgroundWork
//
// Ends what the host's apps do in the background, for the end of the process, whether the
// window was closed or Windows is ending the session: stops each app's heartbeat jobs (a
// heartbeat write that has begun finishes, so the file is never left half written), then
// writes out the log lines standard output still buffers. Returns once all of it is done, so
// the process may be ended right after. Later calls do nothing.
//
// Runner trace lines: "heartbeat-jobs stopped NAME" for each app, in App::List order, then
// "log flushed".
//
// Main thread only, after the engine has shut down: no channel handler can create an app or
// log a heartbeat any more.
void StopBackgroundWork();

#endif  // RUNNER_HOST_SHUTDOWN_H_
