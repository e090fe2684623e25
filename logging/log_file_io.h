#ifndef LOGGING_LOG_FILE_IO_H_
#define LOGGING_LOG_FILE_IO_H_

// The small platform part of the per-run log file (log_file_io_win.cpp / log_file_io_posix.cpp):
// the clock, the ids, and the file and folder calls. Every rule (names, retention, limits,
// messages) lives in log_file.cpp. Internal to logging/. None of these log.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cairn {
namespace internal {

// The current time: whole seconds since 1970-01-01 UTC and the millisecond within the second.
struct UtcTimestamp {
  int64_t seconds;
  int millisecond;
};
UtcTimestamp UtcTimestampNow();

// The UTC calendar time of `seconds` since 1970-01-01.
struct UtcClockTime {
  int year, month, day, hour, minute, second;
};
UtcClockTime UtcCalendarTime(int64_t seconds);

uint32_t CurrentProcessIdForLogFile();
// The id of the calling thread, as the platform's tools show it.
uint32_t CurrentThreadIdForLogFile();

// An open log file; kNoLogFile when none.
using LogFileHandle = intptr_t;
inline constexpr LogFileHandle kNoLogFile = -1;

// Creates the file `path` (UTF-8) for appending, refusing one that already exists, shared for
// reading and writing by other processes. On failure returns kNoLogFile and stores the reason
// in *error.
LogFileHandle CreateNewLogFile(const std::string& path, std::string* error);

// Writes all `size` bytes. On failure returns false and stores the reason in *error.
bool WriteLogFileBytes(LogFileHandle file, const char* data, size_t size, std::string* error);

void CloseLogFile(LogFileHandle file);

// The names of the entries of `folder` (UTF-8); empty when it cannot be read.
std::vector<std::string> ListLogFolder(const std::string& folder);

// Removes the file `path`. False when it could not be removed (for instance held open by a
// running copy of the program on Windows).
bool RemoveLogFile(const std::string& path);

// The platform's path separator, placed between the log folder and a file name.
extern const char kLogPathSeparator;

// The write function the log file uses: WriteLogFileBytes unless a test replaced it
// (testing/log_file_write_fault_for_testing.h). Read and replaced under the log lock.
using LogFileWriter = bool (*)(LogFileHandle file, const char* data, size_t size,
                               std::string* error);
void SetLogFileWriterForTesting(LogFileWriter writer);  // nullptr restores WriteLogFileBytes.

// The clock the log file reads for its name and its lines: UtcTimestampNow unless a test
// replaced it (testing/log_file_clock_for_testing.h). Read and replaced under the log lock.
using LogFileClock = UtcTimestamp (*)();
void SetLogFileClockForTesting(LogFileClock clock);  // nullptr restores UtcTimestampNow.

}  // namespace internal
}  // namespace cairn

#endif  // LOGGING_LOG_FILE_IO_H_
