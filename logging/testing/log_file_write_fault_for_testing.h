#ifndef LOGGING_TESTING_LOG_FILE_WRITE_FAULT_FOR_TESTING_H_
#define LOGGING_TESTING_LOG_FILE_WRITE_FAULT_FOR_TESTING_H_

#include <string>

namespace cairn {
namespace testing {

// LogFileWriteFault
//
// For tests: while it lives, the log file's writes (log_file.h) go through it. The first
// `failing_write` - 1 writes reach the file; write number `failing_write` and every later one
// fail with `error` (as a full disk does) without writing anything. writes() counts the
// attempts. One at a time; create it on the test's thread.
class LogFileWriteFault {
 public:
  LogFileWriteFault(int failing_write, std::string error);
  ~LogFileWriteFault();

  LogFileWriteFault(const LogFileWriteFault&) = delete;
  LogFileWriteFault& operator=(const LogFileWriteFault&) = delete;

  int writes() const;
};

}  // namespace testing
}  // namespace cairn

#endif  // LOGGING_TESTING_LOG_FILE_WRITE_FAULT_FOR_TESTING_H_
