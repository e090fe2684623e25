// orvanehub-crash-handler.exe: the crash handler process (crash/crash_handler.h), started by the
// host once its first frame is shown. Its exit code: CrashHandlerExitCode (crash/crash_protocol.h).

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <string>

#include "crash/crash_handler.h"
#include "runner_trace.h"

namespace {

#ifdef ORVANE_RUNNER_TRACE_HOOK
// The variable that, set to 1, holds the handler once its dump writer has begun: the
// end-to-end tests end the handler there.
constexpr wchar_t kHoldDumpVariable[] = L"ORVANE_CRASH_HANDLER_HOLD_DUMP_FOR_TESTING";

// Holds the handler in the middle of the dump, the host's threads suspended as Windows' dump
// writer leaves them (Wine's does not suspend them, so the hold does it itself).
void HoldDumpForTesting(unsigned long host_process_id) {
  wchar_t value[4] = {};
  if (::GetEnvironmentVariableW(kHoldDumpVariable, value, 4) != 1 || value[0] != L'1') return;
  HANDLE threads = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  if (threads != INVALID_HANDLE_VALUE && ::Thread32First(threads, &entry)) {
    do {
      if (entry.th32OwnerProcessID != host_process_id) continue;
      HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
      if (thread == nullptr) continue;
      ::SuspendThread(thread);
      ::CloseHandle(thread);
    } while (::Thread32Next(threads, &entry));
  }
  if (threads != INVALID_HANDLE_VALUE) ::CloseHandle(threads);
  AppendRunnerTraceForTesting("crash-handler dump held");
  for (;;) ::Sleep(INFINITE);
}
#endif  // ORVANE_RUNNER_TRACE_HOOK: a build without the test hooks holds nothing

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  CrashHandlerHooks hooks;
#ifdef ORVANE_RUNNER_TRACE_HOOK
  hooks.trace = AppendRunnerTraceForTesting;
  hooks.dump_started = HoldDumpForTesting;
#endif
  return RunCrashHandler(::GetCommandLineW(), hooks);
}
