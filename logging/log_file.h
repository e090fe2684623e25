#ifndef LOGGING_LOG_FILE_H_
#define LOGGING_LOG_FILE_H_

#include <cstddef>
#include <string>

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
//   file before the process ends), by FlushLog(), by StopLogFile() and at normal exit.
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

}  // namespace cairn

#endif  // LOGGING_LOG_FILE_H_
