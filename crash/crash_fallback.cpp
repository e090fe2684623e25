#include "crash/crash_fallback.h"

#include <cstdio>
#include <string>

#include "crash/bundle_folder.h"
#include "crash/crash_dump_writer.h"
#include "crash/crash_handler_launcher.h"
#include "crash/crash_reporter_state.h"
#include "crash/owned_handle.h"
#include "logging/log.h"

namespace {

// Logs the ERROR line: through the log, which writes the log file's buffered lines before it
// (a line of Error level writes the buffer out with it) and then the line itself.
DWORD WINAPI LogErrorLine(void* line) {
  cairn::LogError("%s", static_cast<const char*>(line));
  std::fflush(stdout);
  return 0;
}

// Writes the dump and the log lines for the crash in g_crash_reporter, then ends the process
// with the exception's code.
[[noreturn]] void WriteReportAndExit(const CrashDumpWriter& writer) {
  const CrashReporterState& state = g_crash_reporter;
  const EXCEPTION_RECORD* record = state.crash_pointers->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  CrashToDump crash;
  crash.process = ::GetCurrentProcess();
  crash.process_id = ::GetCurrentProcessId();
  crash.thread_id = state.crash_thread_id;
  crash.pointers = reinterpret_cast<uintptr_t>(state.crash_pointers);
  crash.client_pointers = false;  // the pointers are this process's own
  std::string problem;
  const std::wstring dump = WriteCrashDump(writer, crash, &problem);
  const std::string line =
      CrashLogMessage(code, reinterpret_cast<uintptr_t>(record->ExceptionAddress),
                      state.crash_thread_id, dump, problem);
  const OwnedHandle logger(::CreateThread(nullptr, 0, LogErrorLine,
                                         const_cast<char*>(line.c_str()), 0, nullptr));
  if (logger.Valid()) ::WaitForSingleObject(logger.Get(), kFallbackLogLineTimeLimitMs);
  ::TerminateProcess(::GetCurrentProcess(), code);
  for (;;) ::Sleep(INFINITE);
}

}  // namespace

// Waits for the first frame or a crash, whichever comes first, then prepares the dump writer:
// loading dbghelp.dll and setting up its symbol handling competes with the start-up (under
// Wine it took the loader lock and a core for about 100 ms while the main thread loaded the
// window system), so a crash before the first frame has it made at the crash, on this thread.
DWORD WINAPI RunCrashFallbackThread(void*) {
  HANDLE waits[] = {g_crash_reporter.fallback_crash_event, g_crash_reporter.start_handler_event};
  const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  static const CrashDumpWriter writer =
      PrepareCrashDumpWriter(::GetCurrentProcess(), BundleFolder());
  if (woken == WAIT_OBJECT_0 + 1) {
    LaunchCrashHandler();
    ::WaitForSingleObject(g_crash_reporter.fallback_crash_event, INFINITE);
  }
  WriteReportAndExit(writer);
}
