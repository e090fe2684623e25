// orvanehub-crash-handler.exe: the crash handler process (crash/crash_handler.h), started by the
// host once its first frame is shown. Its exit code: CrashHandlerExitCode (crash/crash_protocol.h).

#include <windows.h>

#include <string>

#include "crash/crash_handler.h"
#include "runner_trace.h"

namespace {

// The variable that, set to 1 beside the runner trace, holds the handler once its dump writer
// has begun, with the host's threads suspended: the end-to-end tests end the handler there.
constexpr wchar_t kHoldDumpVariable[] = L"ORVANE_CRASH_HANDLER_HOLD_DUMP_FOR_TESTING";

void HoldDumpForTesting() {
  wchar_t value[4] = {};
  if (::GetEnvironmentVariableW(kHoldDumpVariable, value, 4) != 1 || value[0] != L'1') return;
  AppendRunnerTraceForTesting("crash-handler dump held");
  for (;;) ::Sleep(INFINITE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  CrashHandlerHooks hooks;
  hooks.trace = AppendRunnerTraceForTesting;
  hooks.dump_started = HoldDumpForTesting;
  return RunCrashHandler(::GetCommandLineW(), hooks);
}
