#ifndef LOGGING_LOG_H_
#define LOGGING_LOG_H_

#include <cstdarg>
#include <cstdint>

// Process-wide levelled logging.
//
// Every line goes to the per-run log file when one is open (log_file.h), then to the sink,
// which by default writes "<PREFIX><message>\n" to standard output and "<PREFIX><message>" to
// the debugger output stream, and ends the process after an Assert line. Messages are formatted
// printf-style into 510 characters at most. The process-wide level starts at Info; a message
// below it is dropped after one lock and one comparison.
//
// Thread-safe: the log lock serialises formatting and the sink call, so lines never interleave.
// Lock order: log lock, then platform-output lock; both recursive.

// MinGW formats with its C99-conforming printf family (what the C++ runtime selects), whose
// conversions ("%zu", "%lld") the compiler checks as gnu_printf, not as the system's printf.
#if defined(__MINGW32__)
#define CAIRN_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(gnu_printf, format_index, first_arg)))
#elif defined(__GNUC__) || defined(__clang__)
#define CAIRN_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define CAIRN_PRINTF_FORMAT(format_index, first_arg)
#endif

namespace cairn {

enum LogLevel : int32_t {
  kLogLevelVerbose = 0,
  kLogLevelDebug = 1,
  kLogLevelInfo = 2,
  kLogLevelWarning = 3,
  kLogLevelError = 4,
  kLogLevelAssert = 5,
};

// The line prefix of `level` ("VERBOSE: " ... "ASSERT: "). REQUIRES: level in 0..5.
const char* LogLevelPrefix(LogLevel level);

// The process-wide threshold.
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();

void LogDebug(const char* format, ...) CAIRN_PRINTF_FORMAT(1, 2);
void LogInfo(const char* format, ...) CAIRN_PRINTF_FORMAT(1, 2);
void LogWarning(const char* format, ...) CAIRN_PRINTF_FORMAT(1, 2);
void LogError(const char* format, ...) CAIRN_PRINTF_FORMAT(1, 2);
void LogAssert(const char* format, ...) CAIRN_PRINTF_FORMAT(1, 2);
void LogMessage(LogLevel level, const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
void LogMessageV(LogLevel level, const char* format, va_list args) CAIRN_PRINTF_FORMAT(2, 0);

// Writes one line for `level` to standard output and to the debugger output stream, under the
// platform-output lock. Used by the default sink.
void WritePlatformLog(LogLevel level, const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);

// Writes out what standard output and the log file (log_file.h) still buffer of the log lines,
// under the log lock, so no line written before the call is lost if the process is ended right
// after it (as Windows ends a program once the session is over). Any thread.
void FlushLog();

// The sink receives every admitted message, already formatted, with the log lock held.
using LogCallback = void (*)(LogLevel level, const char* message, void* user_data);

// The default sink: WritePlatformLog, then abort() for an Assert line.
void DefaultLogCallback(LogLevel level, const char* message, void* user_data);

// Test hook: replaces the sink (nullptr restores the default). Nothing in the product calls it.
void SetLogCallbackForTesting(LogCallback callback, void* user_data);

}  // namespace cairn

#endif  // LOGGING_LOG_H_
