#ifndef LOGGING_LOG_FILE_SINK_H_
#define LOGGING_LOG_FILE_SINK_H_

// The seam between the process-wide logging facility (log.cpp) and the per-run log file
// (log_file.cpp). Internal to logging/.

#include "logging/log.h"
#include "platform/mutex.h"

namespace cairn {
namespace internal {

// The log lock of log.cpp, which also guards the log file's state.
Mutex& LogLockForLogFile();

// True while a log file is open. REQUIRES: the log lock is held.
bool LogFileIsOpen();

// Writes one formatted message as a line of the log file. Returns nullptr, or once, when the
// file had to be given up (a failed write) or reached its size limit, the text of a Warning
// for the other outputs. REQUIRES: the log lock is held and LogFileIsOpen().
const char* WriteLogFileLine(LogLevel level, const char* message);

// Writes out what the log file's buffer holds. REQUIRES: the log lock is held.
void FlushLogFile();

}  // namespace internal
}  // namespace cairn

#endif  // LOGGING_LOG_FILE_SINK_H_
