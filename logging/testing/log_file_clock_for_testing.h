#ifndef LOGGING_TESTING_LOG_FILE_CLOCK_FOR_TESTING_H_
#define LOGGING_TESTING_LOG_FILE_CLOCK_FOR_TESTING_H_

#include <cstdint>

namespace cairn {
namespace testing {

// LogFileClockForTesting
//
// For tests: while it lives, the log file (log_file.h) reads the time from it instead of the
// system clock, for its file name and for each line's stamp; it stands still until Set moves
// it. One at a time; create it on the test's thread.
class LogFileClockForTesting {
 public:
  // `seconds` since 1970-01-01 UTC and the millisecond within that second.
  LogFileClockForTesting(int64_t seconds, int millisecond);
  ~LogFileClockForTesting();

  LogFileClockForTesting(const LogFileClockForTesting&) = delete;
  LogFileClockForTesting& operator=(const LogFileClockForTesting&) = delete;

  void Set(int64_t seconds, int millisecond);
};

}  // namespace testing
}  // namespace cairn

#endif  // LOGGING_TESTING_LOG_FILE_CLOCK_FOR_TESTING_H_
