#ifndef LOGGING_LOG_FILE_H_
#define LOGGING_LOG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/log.h"

namespace cairn {

// The per-run log file
//
// Besides standard output and the debugger stream, every admitted log line (of any sink) is
// written to one file per run, for a user to send to support:
//
//   <local application data>/Orvane/logs/orvanehub-<UTC start, YYYYMMDDThhmmssZ>-<process id>.log
//
// UTF-8, one line per message: "2026-12-16T00:35:12.345Z <thread id> INFO: <message>\n".
//
// - One file per run, created new (never opened if it already exists), so two copies of the
//   program never share a file and nothing is ever rotated under a writer. At start the oldest
//   files of that name pattern are removed so that kLogFilesKept remain, this run's included;
//   other files in the folder are never touched.
// - The file is opened for appending and shared for reading and writing, so another process
//   (the crash handler) may append a line of its own.
// - Lines are collected in a small buffer and written out when it is full, at once for every
//   line of Warning level or above (so a crash report's ERROR line and an Assert line reach the
//   file before the process ends), by FlushLog(), by StopLogFile(), at normal exit, and about a
//   second after the first line arrived in an empty buffer (so a process ended from outside
//   keeps what it logged before that moment). A thread of the log file does that last write;
//   it sleeps without a timer while the buffer is empty. At a crash the crash handler writes
//   the buffer out from outside (LogFileBufferForCrashHandler).
// - The file stops growing before kLogFileSizeLimit bytes with a last line saying so.
// - When the folder cannot be made, the file cannot be created or a write fails, the program
//   says so once, at Warning, on its other outputs (not in the file), closes the file and goes on
//   exactly as before. A log file never stops the program.
//
// Thread-safe: the file's state is guarded by the log lock (log.h).

// The size a log file never exceeds, its last line included.
inline constexpr size_t kLogFileSizeLimit = 5 * 1024 * 1024;
// How many log files of earlier and current runs the folder keeps.
inline constexpr int kLogFilesKept = 10;

// StartLogFile
//
// Creates this run's log file in the folder above (making the folder when needed), removes the
// oldest files past kLogFilesKept, and from then on writes every admitted log line to it.
// Returns true when the file is open. On failure logs one Warning naming the folder or file and
// the reason, and returns false; logging goes on to the other outputs. Call once, early in
// main, before the lines that should be in the file. Any thread.
bool StartLogFile();

// StopLogFile
//
// Writes out what the buffer holds and closes the file; later lines go to the other outputs
// only, and ActiveLogFilePath() returns an empty string. Does nothing when no file is open.
// Any thread.
void StopLogFile();

// ActiveLogFilePath
//
// The full path (UTF-8, the platform's separators up to the folder) of this run's log file,
// from a successful StartLogFile until StopLogFile; an empty string when there is no file. A
// file given up after a failed write keeps its path: it holds the lines written before.
// Takes the log lock: ask at start-up, not from a crash handler.
std::string ActiveLogFilePath();

// FormatLogFileLine
//
// The line a log file holds for `message` logged now at `level` by the thread `thread_id`
// (the form above, with its line feed), for a process that writes a line into another
// process's log file: the crash handler. Any thread; takes no lock.
std::string FormatLogFileLine(LogLevel level, uint32_t thread_id, const char* message);

// LogFileBufferForCrashHandler
//
// Where this process keeps the lines not yet written to its log file, for a crash handler
// that reads them from outside once this process crashed: `buffered` bytes at `buffer`
// (`capacity` at most), to be appended to the file after the `written` bytes it holds. The
// addresses stay valid as long as the process runs. Read from outside without the log lock:
// the reader takes `written`, then the bytes, then `written` again, and trusts the bytes only
// when it did not change (the buffer only grows between two writes).
struct LogFileBufferLocation {
  const char* buffer = nullptr;
  size_t capacity = 0;
  const size_t* buffered = nullptr;
  const uint64_t* written = nullptr;
};
LogFileBufferLocation LogFileBufferForCrashHandler();

}  // namespace cairn

#endif  // LOGGING_LOG_FILE_H_
