// The process-wide logging facility: level, log lock, message buffer and sink, and the default
// sink's platform output.
//
// Both locks are created during static initialisation (or on first use, if a message arrives
// earlier) and deliberately never destroyed: worker threads may still log while static
// destructors run at exit.

#include "logging/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logging/log_file_sink.h"
#include "platform/debug_output.h"
#include "platform/lock_failure.h"
#include "platform/mutex.h"

namespace cairn {
namespace {

constexpr const char* kLogLevelPrefixes[] = {
    "VERBOSE: ", "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ", "ASSERT: "};

constexpr size_t kMessageBufferSize = 512;
constexpr size_t kPlatformOutputBufferSize = 1024;

// Read without the log lock by SystemLogger::GetLevel, hence atomic.
std::atomic<int32_t> g_log_level{kLogLevelInfo};

// The sink and its user data. Guarded by the log lock.
LogCallback g_log_callback = DefaultLogCallback;
void* g_log_callback_user_data = nullptr;

// Serialises formatting into the message buffer and the sink call. Set during static
// initialisation, or by the first message if one comes earlier; never destroyed.
std::atomic<Mutex*> g_log_lock{nullptr};

Mutex& CreateLogLock() {
  auto* lock = new Mutex(Mutex::kModeRecursive);
  Mutex* expected = nullptr;
  if (!g_log_lock.compare_exchange_strong(expected, lock, std::memory_order_acq_rel)) {
    delete lock;  // Another thread created it first.
    return *expected;
  }
  return *lock;
}

inline Mutex& LogLock() {
  Mutex* lock = g_log_lock.load(std::memory_order_acquire);
  return lock != nullptr ? *lock : CreateLogLock();
}

// Serialises the platform-output buffer. Taken after the log lock, never before.
Mutex& PlatformOutputLock() {
  static Mutex* const lock = new Mutex(Mutex::kModeRecursive);
  return *lock;
}

// A failed wait on a lock is logged at Assert level. A failure while that report is being
// logged (the log lock itself failing) falls back to the platform's default report instead of
// recursing.
void LogLockWaitFailure(const char* text) {
  static thread_local bool reporting = false;
  if (reporting) DefaultLockFailureHandler(text);
  reporting = true;
  LogAssert("%s", text);
  reporting = false;
}

// Creates both locks and installs the lock-failure handler before main() runs.
const bool g_logging_initialised = [] {
  LogLock();
  PlatformOutputLock();
  SetLockFailureHandler(LogLockWaitFailure);
  return true;
}();

}  // namespace

const char* LogLevelPrefix(LogLevel level) { return kLogLevelPrefixes[level]; }

void SetLogLevel(LogLevel level) { g_log_level.store(level, std::memory_order_relaxed); }

LogLevel GetLogLevel() {
  return static_cast<LogLevel>(g_log_level.load(std::memory_order_relaxed));
}

namespace {

// The body of every process-wide level function, inlined into each so that a dropped message
// costs little more than the lock.
inline void LogMessageVInline(LogLevel level, const char* format, va_list args) {
  ScopedMutexLock lock(LogLock());
  if (level < g_log_level.load(std::memory_order_relaxed)) return;
  static char buffer[kMessageBufferSize];
  // A limit one below the buffer size: at most 510 characters and the NUL.
  if (std::vsnprintf(buffer, kMessageBufferSize - 1, format, args) < 0) buffer[0] = '\0';
  // The log file (log_file.h) first, so a line that ends the process (Assert) is in it too.
  // A file given up is said once, on the sink's outputs only.
  if (internal::LogFileIsOpen()) {
    const char* problem = internal::WriteLogFileLine(level, buffer);
    if (problem != nullptr) g_log_callback(kLogLevelWarning, problem, g_log_callback_user_data);
  }
  g_log_callback(level, buffer, g_log_callback_user_data);
}

}  // namespace

void LogMessageV(LogLevel level, const char* format, va_list args) {
  LogMessageVInline(level, format, args);
}

void LogMessage(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageVInline(level, format, args);
  va_end(args);
}

#define CAIRN_DEFINE_LOG_FUNCTION(name, level) \
  void name(const char* format, ...) {         \
    va_list args;                              \
    va_start(args, format);                    \
    LogMessageVInline(level, format, args);    \
    va_end(args);                              \
  }

CAIRN_DEFINE_LOG_FUNCTION(LogDebug, kLogLevelDebug)
CAIRN_DEFINE_LOG_FUNCTION(LogInfo, kLogLevelInfo)
CAIRN_DEFINE_LOG_FUNCTION(LogWarning, kLogLevelWarning)
CAIRN_DEFINE_LOG_FUNCTION(LogError, kLogLevelError)
CAIRN_DEFINE_LOG_FUNCTION(LogAssert, kLogLevelAssert)

#undef CAIRN_DEFINE_LOG_FUNCTION

void WritePlatformLog(LogLevel level, const char* format, ...) {
  const char* prefix = LogLevelPrefix(level);
  va_list args;
  va_start(args, format);
  va_list debug_args;
  va_copy(debug_args, args);

  std::fputs(prefix, stdout);
  std::vfprintf(stdout, format, args);
  std::fputs("\n", stdout);

  {
    ScopedMutexLock lock(PlatformOutputLock());
    static char buffer[kPlatformOutputBufferSize];
    const size_t prefix_length = std::strlen(prefix);
    std::memcpy(buffer, prefix, prefix_length);
    if (std::vsnprintf(buffer + prefix_length, kPlatformOutputBufferSize - 1 - prefix_length,
                       format, debug_args) < 0) {
      buffer[prefix_length] = '\0';
    }
    buffer[kPlatformOutputBufferSize - 1] = '\0';
    WriteDebugOutput(buffer);
  }

  va_end(debug_args);
  va_end(args);
}

void FlushLog() {
  ScopedMutexLock lock(LogLock());
  internal::FlushLogFile();
  std::fflush(stdout);
}

namespace internal {
Mutex& LogLockForLogFile() { return LogLock(); }
}  // namespace internal

void DefaultLogCallback(LogLevel level, const char* message, void* user_data) {
  WritePlatformLog(level, "%s", message);
  if (level == kLogLevelAssert) {
    // abort() discards buffered output; the Assert line must survive on a pipe or a file.
    std::fflush(stdout);
    std::abort();
  }
}

void SetLogCallbackForTesting(LogCallback callback, void* user_data) {
  ScopedMutexLock lock(LogLock());
  g_log_callback = callback != nullptr ? callback : DefaultLogCallback;
  g_log_callback_user_data = callback != nullptr ? user_data : nullptr;
}

}  // namespace cairn
