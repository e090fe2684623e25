#ifndef LOGGING_TESTING_LOG_CAPTURE_H_
#define LOGGING_TESTING_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"

namespace cairn {
namespace testing {

// LogCapture
//
// For tests: while it lives, the log sink records each admitted message as its line prefix
// followed by the message (e.g. "ERROR: Unable to open ''.") instead of writing it; nothing
// reaches standard output or the debugger stream, and an Assert message does not end the
// process. The destructor restores the default sink. One capture at a time; create it on the
// test's thread. lines() and Clear() are safe from any thread, as is logging meanwhile.
//
// Example:
//   cairn::testing::LogCapture capture;
//   LogError("Unable to open '%s'.", "");
//   EXPECT_THAT(capture.lines(), ElementsAre("ERROR: Unable to open ''."));
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines recorded so far, oldest first.
  std::vector<std::string> lines() const;
  // Forgets the lines recorded so far.
  void Clear();

 private:
  static void Record(LogLevel level, const char* message, void* user_data);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // Guarded by mutex_.
};

}  // namespace testing
}  // namespace cairn

#endif  // LOGGING_TESTING_LOG_CAPTURE_H_
