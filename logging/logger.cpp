/*
 * Passes printf-style messages through a chain of level filters. The level functions pack their
 * arguments into a va_list for LogMessageV, which compares the level with GetLevel() and calls the
 * virtual WriteV. Logger's WriteV hands the message on to its parent, and SystemLogger's hands it
 * to the process-wide log function.
 */
#include "logging/logger.h"

namespace cairn {

LoggerBase::~LoggerBase() = default;

void LoggerBase::LogMessageV(LogLevel level, const char* format, va_list args) {
  if (level >= GetLevel()) WriteV(level, format, args);
}

void LoggerBase::LogMessage(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageV(level, format, args);
  va_end(args);
}

#define CAIRN_DEFINE_LOGGER_FUNCTION(name, level)  \
  void LoggerBase::name(const char* format, ...) { \
    va_list args;                                  \
    va_start(args, format);                        \
    LogMessageV(level, format, args);              \
    va_end(args);                                  \
  }

CAIRN_DEFINE_LOGGER_FUNCTION(LogDebug, kLogLevelDebug)
CAIRN_DEFINE_LOGGER_FUNCTION(LogInfo, kLogLevelInfo)
CAIRN_DEFINE_LOGGER_FUNCTION(LogWarning, kLogLevelWarning)
CAIRN_DEFINE_LOGGER_FUNCTION(LogError, kLogLevelError)
CAIRN_DEFINE_LOGGER_FUNCTION(LogAssert, kLogLevelAssert)

#undef CAIRN_DEFINE_LOGGER_FUNCTION

SystemLogger& SystemLogger::Get() {
  // Never destroyed: worker threads may log through it while static destructors run.
  static SystemLogger* const instance = new SystemLogger();
  return *instance;
}

void SystemLogger::SetLevel(LogLevel level) { SetLogLevel(level); }

LogLevel SystemLogger::GetLevel() const { return GetLogLevel(); }

void SystemLogger::WriteV(LogLevel level, const char* format, va_list args) {
  // Without the qualifier the name would find the inherited member, which calls WriteV again and
  // recurses without end.
  cairn::LogMessageV(level, format, args);
}

void Logger::WriteV(LogLevel level, const char* format, va_list args) {
  // The parent's WriteV is called directly, bypassing its LogMessageV, so its level must be
  // checked here.
  if (level >= parent_->GetLevel()) parent_->WriteV(level, format, args);
}

}  // namespace cairn
