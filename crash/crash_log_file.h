#ifndef RUNNER_CRASH_LOG_FILE_H_
#define RUNNER_CRASH_LOG_FILE_H_

#include <string>

// The log file the crash handler appends the crash's ERROR line to (UTF-8 path), or empty when
// the host writes no log file. Asked once, when the crash handler is started.
std::string CrashLogFilePath();

#endif  // RUNNER_CRASH_LOG_FILE_H_
