// The per-run log file: its name, the files kept, the line format, the buffer, the size limit
// and what happens when the file fails. All state is guarded by the log lock.

#include "logging/log_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "logging/log.h"
#include "logging/log_file_io.h"
#include "logging/log_file_sink.h"
#include "platform/app_data_dir.h"
#include "platform/product_identity.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

namespace cairn {
namespace {

// The folder under the local application data folder, and the file names in it.
constexpr char kLogFolder[] = PRODUCT_DATA_FOLDER "/logs";
constexpr char kLogFileNamePrefix[] = PRODUCT_PROGRAM_NAME "-";
constexpr char kLogFileNameSuffix[] = ".log";

// Lines are gathered here and written out together; a Warning line or above is written out at
// once. Small, so that little is lost when the process is ended from outside.
constexpr size_t kBufferSize = 8192;

// How long a line below Warning level may wait in the buffer: a buffer that holds lines is
// written out this long after its first line arrived, so a process ended from outside (End
// task) loses at most the last moment's lines.
constexpr uint32_t kFlushDelayMs = 1000;

// The longest line: time (24) + space + thread id (10) + space + prefix (9) + message (510) +
// line break, rounded up. The last line of a full file needs no more.
constexpr size_t kLongestLine = 600;

struct LogFileState {
  internal::LogFileHandle file = internal::kNoLogFile;
  std::string path;
  // Bytes of the file so far, written or in the buffer.
  size_t size = 0;
  char buffer[kBufferSize];
  size_t buffered = 0;
  // Bytes written to the file so far: grows with every write of the buffer, so a crash handler
  // reading the buffer from outside sees whether it was written meanwhile.
  uint64_t written = 0;
  // A delayed write of the buffer is due (the flusher was woken and has not written yet).
  bool flush_due = false;
  internal::LogFileWriter writer = internal::WriteLogFileBytes;
  internal::LogFileClock clock = internal::UtcTimestampNow;
  bool exit_flush_registered = false;
  // The Warning for the other outputs, kept while WriteLogFileLine hands it out.
  std::string problem;
};

// Never destroyed: lines may be logged while static destructors run at exit.
LogFileState& State() {
  static LogFileState* const state = new LogFileState;
  return *state;
}

bool g_log_file_open = false;  // Guarded by the log lock.

bool IsLogFileName(const std::string& name) {
  const size_t prefix = sizeof(kLogFileNamePrefix) - 1;
  const size_t suffix = sizeof(kLogFileNameSuffix) - 1;
  return name.size() > prefix + suffix && name.compare(0, prefix, kLogFileNamePrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kLogFileNameSuffix) == 0;
}

// Removes the oldest log files so that kLogFilesKept remain with `own_name`. The names start
// with the UTC start time, so their order is the order of the runs. Files that cannot be
// removed (another running copy holds them) stay.
void RemoveOldLogFiles(const std::string& folder, const std::string& own_name) {
  std::vector<std::string> others;
  for (std::string& name : internal::ListLogFolder(folder)) {
    if (IsLogFileName(name) && name != own_name) others.push_back(std::move(name));
  }
  std::sort(others.begin(), others.end(), std::greater<std::string>());
  for (size_t i = kLogFilesKept - 1; i < others.size(); ++i) {
    internal::RemoveLogFile(folder + internal::kLogPathSeparator + others[i]);
  }
}

// The parts of a line: "2026-12-16T00:35:12." for `seconds`, and "Z <thread id> ". Each
// returns its length.
size_t FormatLineSecond(int64_t seconds, char (&out)[24]) {
  const internal::UtcClockTime time = internal::UtcCalendarTime(seconds);
  const int length = std::snprintf(out, sizeof(out), "%04d-%02d-%02dT%02d:%02d:%02d.", time.year,
                                   time.month, time.day, time.hour, time.minute, time.second);
  return length > 0 ? static_cast<size_t>(length) : 0;
}
size_t FormatLineThread(uint32_t thread_id, char (&out)[16]) {
  const int length = std::snprintf(out, sizeof(out), "Z %u ", static_cast<unsigned>(thread_id));
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Writes "<second><millisecond><thread><PREFIX><message>\n" at `out`, which has room for
// kLongestLine bytes, and returns its length: the one form of a log file line.
size_t AssembleLine(const char* second_text, size_t second_length, int millisecond,
                    const char* thread_text, size_t thread_length, LogLevel level,
                    const char* message, char* out) {
  size_t length = 0;
  auto append = [&](const char* text, size_t size) {
    size = std::min(size, kLongestLine - 1 - length);
    std::memcpy(out + length, text, size);
    length += size;
  };
  append(second_text, second_length);
  const char milliseconds[3] = {static_cast<char>('0' + millisecond / 100),
                                static_cast<char>('0' + millisecond / 10 % 10),
                                static_cast<char>('0' + millisecond % 10)};
  append(milliseconds, 3);
  append(thread_text, thread_length);
  const char* prefix = LogLevelPrefix(level);
  append(prefix, std::strlen(prefix));
  append(message, std::strlen(message));
  out[length++] = '\n';
  return length;
}

// Writes this thread's line for `message` now at `out` (room for kLongestLine bytes) and
// returns its length. Every line costs a clock read and a few copies: the date and time up to
// the second are formatted once per second, the thread id once per thread.
// REQUIRES: the log lock is held (it guards the cached second).
size_t FormatLine(LogLevel level, const char* message, char* out) {
  static int64_t cached_second = -1;
  static char second_text[24];
  static size_t second_length = 0;
  static thread_local char thread_text[16];
  static thread_local size_t thread_length = 0;

  const internal::UtcTimestamp now = State().clock();
  if (now.seconds != cached_second) {
    second_length = FormatLineSecond(now.seconds, second_text);
    cached_second = now.seconds;
  }
  if (thread_length == 0) {
    thread_length = FormatLineThread(internal::CurrentThreadIdForLogFile(), thread_text);
  }
  return AssembleLine(second_text, second_length, now.millisecond, thread_text, thread_length,
                      level, message, out);
}

void CloseFile(LogFileState& state) {
  internal::CloseLogFile(state.file);
  state.file = internal::kNoLogFile;
  state.buffered = 0;
  g_log_file_open = false;
}

// Writes the buffer out. On failure gives the file up and returns false with state.problem set.
bool WriteBuffer(LogFileState& state) {
  if (state.buffered == 0) return true;
  std::string error;
  const bool written = state.writer(state.file, state.buffer, state.buffered, &error);
  if (written) state.written += state.buffered;
  state.buffered = 0;
  if (written) return true;
  state.problem = "Could not write the log file " + state.path + " (" + error +
                  "); the log goes on to standard output and the debugger stream only.";
  CloseFile(state);
  return false;
}

void AppendToBuffer(LogFileState& state, const char* data, size_t length) {
  std::memcpy(state.buffer + state.buffered, data, length);
  state.buffered += length;
  state.size += length;
}

// The flusher: a thread that sleeps on `wake` while the buffer is empty (an idle process is
// never woken), and writes the buffer out kFlushDelayMs after a line arrived in an empty one.
// Started with the first log file; lives as long as the process.
struct Flusher {
  Semaphore wake;   // posted once per line that finds the buffer empty and no write due
  Semaphore never;  // never posted: the delay's clock
  std::unique_ptr<Thread> thread;  // never joined
};
Flusher* g_flusher = nullptr;  // Guarded by the log lock; never destroyed.

void RunFlusher(void* argument) {
  Flusher& flusher = *static_cast<Flusher*>(argument);
  for (;;) {
    flusher.wake.Wait();
    flusher.never.TimedWait(kFlushDelayMs);
    ScopedMutexLock lock(internal::LogLockForLogFile());
    State().flush_due = false;
    internal::FlushLogFile();
  }
}

// Starts the flusher once. Without it (no thread could be started) lines wait for the buffer
// to fill, a Warning line or FlushLog, as before. REQUIRES: the log lock is held.
void StartFlusher() {
  if (g_flusher != nullptr) return;
  auto* flusher = new Flusher;
  try {
    flusher->thread = Thread::Start(RunFlusher, flusher);
  } catch (...) {
    delete flusher;
    return;
  }
  g_flusher = flusher;
}

void FlushAtExit() {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  if (g_log_file_open) WriteBuffer(State());
}

}  // namespace

namespace internal {

bool LogFileIsOpen() { return g_log_file_open; }

const char* WriteLogFileLine(LogLevel level, const char* message) {
  LogFileState& state = State();
  char line[kLongestLine];
  size_t length = FormatLine(level, message, line);
  if (state.size + length + kLongestLine > kLogFileSizeLimit) {
    // Full: this line is replaced by the last one, which says so.
    char text[160];
    std::snprintf(text, sizeof(text),
                  "The log file reached its limit of %zu bytes; later lines go to standard "
                  "output and the debugger stream only.",
                  kLogFileSizeLimit);
    length = FormatLine(kLogLevelWarning, text, line);
    state.problem = text;
    if (state.buffered + length > kBufferSize && !WriteBuffer(state)) {
      return state.problem.c_str();
    }
    AppendToBuffer(state, line, length);
    if (WriteBuffer(state)) CloseFile(state);
    return state.problem.c_str();
  }
  if (state.buffered + length > kBufferSize && !WriteBuffer(state)) return state.problem.c_str();
  AppendToBuffer(state, line, length);
  if (level >= kLogLevelWarning && !WriteBuffer(state)) return state.problem.c_str();
  if (state.buffered != 0 && !state.flush_due && g_flusher != nullptr) {
    state.flush_due = true;
    g_flusher->wake.Post();
  }
  return nullptr;
}

void FlushLogFile() {
  if (!g_log_file_open) return;
  LogFileState& state = State();
  if (!WriteBuffer(state)) {
    // Said once, on the other outputs only: the file is closed now.
    LogWarning("%s", state.problem.c_str());
  }
}

void SetLogFileWriterForTesting(LogFileWriter writer) {
  ScopedMutexLock lock(LogLockForLogFile());
  State().writer = writer != nullptr ? writer : WriteLogFileBytes;
}

void SetLogFileClockForTesting(LogFileClock clock) {
  ScopedMutexLock lock(LogLockForLogFile());
  State().clock = clock != nullptr ? clock : UtcTimestampNow;
}

}  // namespace internal

bool StartLogFile() {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  LogFileState& state = State();
  if (g_log_file_open) return true;

  std::string error;
  std::string folder = AppDataDirWithoutLinks(kLogFolder, /*create=*/true, &error);
  if (folder.empty()) {
    LogWarning("No log file for this run: %s; the log goes to standard output and the debugger "
               "stream only.",
               error.c_str());
    return false;
  }
  std::replace(folder.begin(), folder.end(), '/', internal::kLogPathSeparator);

  const internal::UtcClockTime now =
      internal::UtcCalendarTime(state.clock().seconds);
  char name[96];
  std::snprintf(name, sizeof(name), "%s%04d%02d%02dT%02d%02d%02dZ-%u%s", kLogFileNamePrefix,
                now.year, now.month, now.day, now.hour, now.minute, now.second,
                static_cast<unsigned>(internal::CurrentProcessIdForLogFile()), kLogFileNameSuffix);
  const std::string path = folder + internal::kLogPathSeparator + name;
  const internal::LogFileHandle file = internal::CreateNewLogFile(path, &error);
  if (file == internal::kNoLogFile) {
    LogWarning("No log file for this run: could not create %s (%s); the log goes to standard "
               "output and the debugger stream only.",
               path.c_str(), error.c_str());
    return false;
  }
  state.file = file;
  state.path = path;
  state.size = 0;
  state.buffered = 0;
  state.written = 0;
  g_log_file_open = true;
  StartFlusher();
  RemoveOldLogFiles(folder, name);
  if (!state.exit_flush_registered) {
    state.exit_flush_registered = true;
    std::atexit(FlushAtExit);
  }
  return true;
}

void StopLogFile() {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  LogFileState& state = State();
  if (g_log_file_open) {
    const bool written = WriteBuffer(state);
    if (written) CloseFile(state);
    if (!written) LogWarning("%s", state.problem.c_str());
  }
  state.path.clear();
}

std::string FormatLogFileLine(LogLevel level, uint32_t thread_id, const char* message) {
  const internal::UtcTimestamp now = internal::UtcTimestampNow();
  char second_text[24];
  char thread_text[16];
  const size_t second_length = FormatLineSecond(now.seconds, second_text);
  const size_t thread_length = FormatLineThread(thread_id, thread_text);
  char line[kLongestLine];
  const size_t length = AssembleLine(second_text, second_length, now.millisecond, thread_text,
                                     thread_length, level, message, line);
  return std::string(line, length);
}

LogFileBufferLocation LogFileBufferForCrashHandler() {
  LogFileState& state = State();
  LogFileBufferLocation location;
  location.buffer = state.buffer;
  location.capacity = kBufferSize;
  location.buffered = &state.buffered;
  location.written = &state.written;
  return location;
}

std::string ActiveLogFilePath() {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  return State().path;
}

}  // namespace cairn
