#include "runner_trace.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kTraceVariable[] = L"ORVANE_RUNNER_TRACE";

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr long long kFileTimeToUnixEpoch = 116444736000000000LL;

}  // namespace

void AppendRunnerTraceForTesting(const std::string& line) {
  DWORD length = ::GetEnvironmentVariableW(kTraceVariable, nullptr, 0);
  if (length <= 1) {
    return;
  }
  std::vector<wchar_t> path(length);
  if (::GetEnvironmentVariableW(kTraceVariable, path.data(), length) + 1 != length) {
    return;
  }
  FILE* file = _wfopen(path.data(), L"ab");
  if (file == nullptr) {
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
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
