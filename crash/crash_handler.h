#ifndef CRASH_CRASH_HANDLER_H_
#define CRASH_CRASH_HANDLER_H_

#include <string>

// The crash handler program (orvanehub-crash-handler.exe; its entry point is the runner's
// crash_handler_main.cpp): writes the host's crash report from outside the crashed process,
// as crash_protocol.h lays down.
//
// First thing, it narrows its DLL search to System32 (dbghelp.dll and the libraries it loads
// are found by name) and moves to the bundle's folder (never the host's working directory,
// which may be a download folder). It serves only the process its command line names, and
// only when that is kHostFileName from its own folder; it opens it with the rights the
// protocol needs, no more. At a crash it holds the host in a job object that ends the host
// should the handler die mid-dump (the dump writer suspends the host's threads), writes the
// dump, reads the host's unwritten log lines, ends the host, and only then writes the lines:
// the host's and its ERROR line to the log file, then the ERROR line to the host's standard
// output, which it never flushes (a pipe nobody reads must not keep the host alive).

// What the entry point lends the handler; both may be null.
struct CrashHandlerHooks {
  // Records a step for the end-to-end tests (the runner trace).
  void (*trace)(const std::string& line) = nullptr;
  // Called once the dump writer has begun, with the process id of the host, whose threads the
  // system's dump writer suspends (tests end the handler here).
  void (*dump_started)(unsigned long host_process_id) = nullptr;
};

// Runs the handler for the process `command_line` names (the whole line, as
// GetCommandLineW gives it) and returns its exit code (CrashHandlerExitCode); at a crash it
// ends the process itself instead of returning.
int RunCrashHandler(const std::wstring& command_line, const CrashHandlerHooks& hooks);

#endif  // CRASH_CRASH_HANDLER_H_
