#include "logging/testing/log_file_clock_for_testing.h"

#include "logging/log_file_io.h"
#include "logging/log_file_sink.h"

namespace cairn {
namespace testing {
namespace {

// Read by the log file under the log lock; set by the test's thread, also under it.
internal::UtcTimestamp g_now = {0, 0};

internal::UtcTimestamp FixedNow() { return g_now; }

}  // namespace

LogFileClockForTesting::LogFileClockForTesting(int64_t seconds, int millisecond) {
  Set(seconds, millisecond);
  internal::SetLogFileClockForTesting(FixedNow);
}

LogFileClockForTesting::~LogFileClockForTesting() {
  internal::SetLogFileClockForTesting(nullptr);
}

void LogFileClockForTesting::Set(int64_t seconds, int millisecond) {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  g_now = {seconds, millisecond};
}

}  // namespace testing
}  // namespace cairn
