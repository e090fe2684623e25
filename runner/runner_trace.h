#ifndef RUNNER_RUNNER_TRACE_H_
#define RUNNER_RUNNER_TRACE_H_

#include <string>

// Observation hook for the end-to-end tests and the start-up benchmark.
//
// When the environment variable ORVANE_RUNNER_TRACE names a file, appends `line` and a line
// feed to that file (created if missing); when the variable is unset or empty, does nothing.
// The hook never changes what the runner does: it only records calls the tests cannot see
// from outside, such as the dark-mode attribute sent to the window manager. Failures to
// write are ignored. Any thread; the file stays open between lines (runner_trace.cpp).
//
// Lines written by the runner:
//   theme dark attribute A         the dark-mode attribute A was set to true
//   theme light attribute A        ... to false
//   client W H                     the client size the view controller is created at
//   first-frame visible V          the window's visibility when the first frame arrived
//   shown visible V                its visibility after ShowNormal()
//   first-frame-time-ms T          wall-clock time of the first frame, ms since 1970 (UTC)
//   wwinmain-time-ms T             ... in wWinMain after the console step (loader done)
//   com-initialized-time-ms T      ... after CoInitializeEx
//   window-created-time-ms T       ... when the native window exists (FlutterWindow::OnCreated)
//   engine-started-time-ms T       ... when the view controller (engine and view) is made
//   plugins-registered-time-ms T   ... after RegisterAllPlugins
//   shown-time-ms T                ... after ShowNormal() on the first frame
//   message-loop ended             the message loop has ended (before CoUninitialize)
//
// Compiled in only with the test hooks (ORVANE_TEST_HOOKS, on where the tests are built: the
// runner_trace library defines ORVANE_RUNNER_TRACE_HOOK). Without them, as in the release
// build, the functions below do nothing and neither they nor the variable's name are in any
// program (runner/tests/check_no_test_hooks.sh checks the shipped files).
#ifdef ORVANE_RUNNER_TRACE_HOOK
void AppendRunnerTraceForTesting(const std::string& line);

// Milliseconds since 1970-01-01 UTC, as the benchmark compares with the launch time.
long long WallClockMillisecondsForTesting();

// Appends "<mark>-time-ms T" with the current wall-clock time, for the start-up breakdown.
void AppendRunnerTimeForTesting(const char* mark);
#else
inline void AppendRunnerTraceForTesting(const std::string&) {}
inline long long WallClockMillisecondsForTesting() { return 0; }
inline void AppendRunnerTimeForTesting(const char*) {}
#endif

#endif  // RUNNER_RUNNER_TRACE_H_
