#include "runner_trace.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr wchar_t kTraceVariable[] = L"ORVANE_RUNNER_TRACE";

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr long long kFileTimeToUnixEpoch = 116444736000000000LL;

// The trace file stays open from one line to the next, so that a line costs one write and
// not an open and a close (the start-up benchmark's marks are on the path it measures); it is
// opened again when the variable names another file, and closed when the variable is unset.
// Opened for appending: every line lands whole at the end, also beside another process (the
// crash handler) writing to the same file. Shared for reading, writing and deletion, so that a
// test reads or removes the file while the program runs.
struct OpenTrace {
  SRWLOCK lock = SRWLOCK_INIT;
  std::wstring path;                     // guarded by lock; the file `file` was opened as
  HANDLE file = INVALID_HANDLE_VALUE;    // guarded by lock
};

OpenTrace& Trace() {
  static OpenTrace* const trace = new OpenTrace;  // never destroyed: usable until the end
  return *trace;
}

// The variable's value; empty when it is unset or empty.
std::wstring TracePath() {
  DWORD length = ::GetEnvironmentVariableW(kTraceVariable, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::vector<wchar_t> path(length);
  if (::GetEnvironmentVariableW(kTraceVariable, path.data(), length) + 1 != length) {
    return std::wstring();
  }
  return std::wstring(path.data());
}

}  // namespace

void AppendRunnerTraceForTesting(const std::string& line) {
  const std::wstring path = TracePath();
  OpenTrace& trace = Trace();
  ::AcquireSRWLockExclusive(&trace.lock);
  if (path != trace.path) {
    if (trace.file != INVALID_HANDLE_VALUE) ::CloseHandle(trace.file);
    trace.file = path.empty() ? INVALID_HANDLE_VALUE
                              : ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                  FILE_SHARE_DELETE,
                                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened is tried again with the next line.
    trace.path = trace.file != INVALID_HANDLE_VALUE ? path : std::wstring();
  }
  if (trace.file != INVALID_HANDLE_VALUE) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(trace.file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  ::ReleaseSRWLockExclusive(&trace.lock);
}

long long WallClockMillisecondsForTesting() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return (static_cast<long long>(ticks.QuadPart) - kFileTimeToUnixEpoch) / 10000;
}

void AppendRunnerTimeForTesting(const char* mark) {
  if (::GetEnvironmentVariableW(kTraceVariable, nullptr, 0) <= 1) {
    return;  // Without a trace, not even the clock is read.
  }
  AppendRunnerTraceForTesting(std::string(mark) + "-time-ms " +
                              std::to_string(WallClockMillisecondsForTesting()));
}
