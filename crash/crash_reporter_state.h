#ifndef CRASH_CRASH_REPORTER_STATE_H_
#define CRASH_CRASH_REPORTER_STATE_H_

#include <windows.h>

#include "crash/crash_protocol.h"

// What the parts of the host's crash reporting share (internal to crash/): the filters that run
// in the crashing thread (crash_filters.cpp), the fallback writer thread (crash_fallback.cpp)
// and the launcher of the handler (crash_handler_launcher.cpp). Set up by
// InstallCrashReporter; lives as long as the process, so its handles are never closed.

struct CrashReporterState {
  // Set by the crashing thread when the fallback is to write the report.
  HANDLE fallback_crash_event = nullptr;
  // Set by StartCrashHandler: the fallback thread starts the handler.
  HANDLE start_handler_event = nullptr;
  // The fallback thread (synchronise access) and its id; null and 0 when it could not start.
  HANDLE fallback_thread = nullptr;
  DWORD fallback_thread_id = 0;

  // The crash handler process, once it said it is ready (handler_ready 1): written by the
  // fallback thread before it sets handler_ready, constant afterwards.
  volatile LONG handler_ready = 0;
  HANDLE handler_process = nullptr;
  HANDLE handler_crash_event = nullptr;
  CrashHandoff* handoff = nullptr;

  // The crash being reported. Written once, by the thread that claimed the report, before it
  // signals; read by whichever writes the report.
  EXCEPTION_POINTERS* crash_pointers = nullptr;
  DWORD crash_thread_id = 0;
  // 0 until a thread claims the report; later crashes wait for the first one's report.
  volatile LONG report_claimed = 0;
};

// Constant after InstallCrashReporter except where said above.
extern CrashReporterState g_crash_reporter;

#endif  // CRASH_CRASH_REPORTER_STATE_H_
