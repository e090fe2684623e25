/*
 * Cuts the program path off this process's own command line and registers the rest with Windows,
 * which puts the path back itself at a restart. The call's result and the settings read back are
 * both traced.
 */
#include "restart_registration.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "logging/log.h"
#include "runner_trace.h"
#include "utils.h"

namespace {

constexpr DWORD kRestartFlags = RESTART_NO_CRASH | RESTART_NO_HANG;

// Ten characters and the terminating null fit the buffer: E_INVALIDARG gives 0x80070057.
std::string HexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

bool IsBlank(wchar_t character) { return character == L' ' || character == L'\t'; }

// Records what Windows holds for this process, for the tests: the registration call's
// answer alone cannot show what was kept.
void TraceRestartSettings() {
  // One more than the longest arguments, for the terminating null.
  wchar_t arguments[RESTART_MAX_CMD_LINE + 1] = L"";
  DWORD size = RESTART_MAX_CMD_LINE + 1;
  DWORD flags = 0;
  HRESULT result = ::GetApplicationRestartSettings(::GetCurrentProcess(), arguments, &size, &flags);
  // After a failed read the trace shows flags 0 and no arguments, not leftovers.
  if (FAILED(result)) {
    arguments[0] = L'\0';
    flags = 0;
  }
  AppendRunnerTraceForTesting("restart-settings result " + HexResult(result) + " flags " +
                              std::to_string(flags) + " arguments " + Utf16ToUtf8(arguments));
}

}  // namespace

std::wstring ArgumentsOfCommandLine(const wchar_t* command_line) {
  if (command_line == nullptr) {
    return std::wstring();
  }
  const wchar_t* position = command_line;
  // With the opening quotation mark skipped, the search stops at the closing one: "C:\a b\x.exe"
  // --y yields --y. Without a closing mark it runs to the terminating null and the result is
  // empty.
  if (*position == L'"') {
    ++position;
    while (*position != L'\0' && *position != L'"') ++position;
    if (*position == L'"') ++position;
  } else {
    while (*position != L'\0' && !IsBlank(*position)) ++position;
  }
  while (IsBlank(*position)) ++position;
  return std::wstring(position);
}

void RegisterForRestartAfterUpdate() {
  const std::wstring arguments = ArgumentsOfCommandLine(::GetCommandLineW());
  HRESULT result = ::RegisterApplicationRestart(arguments.c_str(), kRestartFlags);
  AppendRunnerTraceForTesting("restart-registration flags " + std::to_string(kRestartFlags) +
                              " result " + HexResult(result) + " arguments " +
                              Utf16ToUtf8(arguments.c_str()));
  if (FAILED(result)) {
    // For example arguments longer than RESTART_MAX_CMD_LINE characters.
    cairn::LogWarning("The host is not registered to start again after an update (0x%08lx).",
                      static_cast<unsigned long>(result));
  }
  // Runs after a refusal too, so the trace has both lines either way.
  TraceRestartSettings();
}
