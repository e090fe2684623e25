#ifndef CRASH_CRASH_FALLBACK_H_
#define CRASH_CRASH_FALLBACK_H_

#include <windows.h>

// The in-process fallback: a thread started at installation that prepares its own dump writer
// (loading dbghelp.dll before any crash), starts the crash handler when asked to
// (crash_handler_launcher.h), and writes the report itself when a crash is handed to it (no
// handler yet, or the handler gone): the dump, then the log's unwritten lines and the ERROR
// line, in that order, and ends the process with the crash's code.
//
// The crash may hold the log lock: the log line is written from a thread of its own, given
// kFallbackLogLineTimeLimitMs; the crashing thread ends the process by kHostEndsItselfMs in
// any case.
DWORD WINAPI RunCrashFallbackThread(void*);

#endif  // CRASH_CRASH_FALLBACK_H_
