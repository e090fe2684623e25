#ifndef LOGGING_LOGGER_H_
#define LOGGING_LOGGER_H_

#include <cstdarg>

#include "logging/log.h"

namespace cairn {

// LoggerBase
//
// A filter in front of the process-wide logging facility. The level functions ask GetLevel()
// first and format nothing when the message is below it. Thread-safe as long as SetLevel is not
// called concurrently with logging.
class LoggerBase {
 public:
  virtual ~LoggerBase();

  virtual void SetLevel(LogLevel level) = 0;
  virtual LogLevel GetLevel() const = 0;
  // Writes a message already admitted by the caller.
  virtual void WriteV(LogLevel level, const char* format, va_list args)
      CAIRN_PRINTF_FORMAT(3, 0) = 0;

  void LogDebug(const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
  void LogInfo(const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
  void LogWarning(const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
  void LogError(const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
  void LogAssert(const char* format, ...) CAIRN_PRINTF_FORMAT(2, 3);
  void LogMessage(LogLevel level, const char* format, ...) CAIRN_PRINTF_FORMAT(3, 4);
  void LogMessageV(LogLevel level, const char* format, va_list args)
      CAIRN_PRINTF_FORMAT(3, 0);
};

// SystemLogger
//
// The process-wide logger: its level is the process-wide level, and it writes through the
// process-wide LogMessage. One static instance, Get().
class SystemLogger : public LoggerBase {
 public:
  static SystemLogger& Get();

  void SetLevel(LogLevel level) override;
  LogLevel GetLevel() const override;
  void WriteV(LogLevel level, const char* format, va_list args) override
      CAIRN_PRINTF_FORMAT(3, 0);
};

// Logger
//
// A logger with a level of its own in front of a parent (not owned, must outlive it). WriteV
// forwards to the parent when the message passes the parent's level too.
class Logger : public LoggerBase {
 public:
  explicit Logger(LoggerBase* parent, LogLevel level = kLogLevelVerbose)
      : parent_(parent), level_(level) {}

  void SetLevel(LogLevel level) override { level_ = level; }
  LogLevel GetLevel() const override { return level_; }
  void WriteV(LogLevel level, const char* format, va_list args) override
      CAIRN_PRINTF_FORMAT(3, 0);

 private:
  LoggerBase* parent_;
  LogLevel level_;
};

}  // namespace cairn

#endif  // LOGGING_LOGGER_H_
