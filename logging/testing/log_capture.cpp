/*
 * Redirects the process-wide log callback to one object for its lifetime: the constructor
 * registers Record with the object as user data, and the destructor clears both.
 */
#include "logging/testing/log_capture.h"

namespace cairn {
namespace testing {

LogCapture::LogCapture() { SetLogCallbackForTesting(&LogCapture::Record, this); }

LogCapture::~LogCapture() { SetLogCallbackForTesting(nullptr, nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

void LogCapture::Record(LogLevel level, const char* message, void* user_data) {
  auto* capture = static_cast<LogCapture*>(user_data);
  std::string line = LogLevelPrefix(level);
  line += message;
  // The line is built before locking, so the mutex covers only the append.
  std::lock_guard<std::mutex> lock(capture->mutex_);
  capture->lines_.push_back(std::move(line));
}

}  // namespace testing
}  // namespace cairn
