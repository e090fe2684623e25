#include "logging/testing/log_file_write_fault_for_testing.h"

#include <utility>

#include "logging/log_file_io.h"
#include "logging/log_file_sink.h"

namespace cairn {
namespace testing {
namespace {

// Read by the writer under the log lock; set by the fault on the test's thread, also under it.
int g_failing_write = 0;
int g_writes = 0;
std::string* g_error = nullptr;

bool FaultyWrite(internal::LogFileHandle file, const char* data, size_t size, std::string* error) {
  ++g_writes;
  if (g_writes >= g_failing_write) {
    *error = *g_error;
    return false;
  }
  return internal::WriteLogFileBytes(file, data, size, error);
}

}  // namespace

LogFileWriteFault::LogFileWriteFault(int failing_write, std::string error) {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  g_failing_write = failing_write;
  g_writes = 0;
  g_error = new std::string(std::move(error));
  internal::SetLogFileWriterForTesting(FaultyWrite);
}

LogFileWriteFault::~LogFileWriteFault() {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  internal::SetLogFileWriterForTesting(nullptr);
  delete g_error;
  g_error = nullptr;
}

int LogFileWriteFault::writes() const {
  ScopedMutexLock lock(internal::LogLockForLogFile());
  return g_writes;
}

}  // namespace testing
}  // namespace cairn
