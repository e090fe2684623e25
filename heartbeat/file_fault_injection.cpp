#include "heartbeat/file_fault_injection.h"

#include <atomic>

#include "heartbeat/file_fault_injection_backend.h"

namespace cairn {
namespace heartbeat {
namespace {

// 0: disarmed. Otherwise the number of the call to fail.
std::atomic<uint64_t> armed_call{0};
std::atomic<uint64_t> error_choice{0};
std::atomic<uint64_t> calls{0};
// Set by the failing call, read after disarming.
std::atomic<bool> injected{false};
std::atomic<int> injected_call{0};
std::atomic<size_t> injected_error{0};

// The `choice`-th error (modulo their number) of the kind `call`; *count receives their number.
const internal::PlatformError& ErrorOfCall(FileCall call, size_t choice, size_t* count) {
  size_t size = 0;
  const internal::PlatformError* errors = internal::PlatformErrors(&size);
  *count = 0;
  for (size_t i = 0; i < size; ++i) *count += errors[i].call == call ? 1 : 0;
  size_t wanted = *count == 0 ? 0 : choice % *count;
  for (size_t i = 0; i < size; ++i) {
    if (errors[i].call == call && wanted-- == 0) return errors[i];
  }
  return errors[0];  // unreachable: every kind has an error
}

}  // namespace

bool InjectedFault(FileCall call) {
  const uint64_t target = armed_call.load(std::memory_order_acquire);
  if (target == 0) return false;
  if (calls.fetch_add(1) + 1 != target) return false;
  size_t count = 0;
  const size_t choice = static_cast<size_t>(error_choice.load());
  const internal::PlatformError& error = ErrorOfCall(call, choice, &count);
  injected_call.store(static_cast<int>(call));
  injected_error.store(choice);
  injected.store(true);
  internal::SetPlatformError(error.code);
  return true;
}

void ArmFileFaultForTesting(uint64_t call_number, size_t choice) {
  calls.store(0);
  injected.store(false);
  error_choice.store(choice);
  armed_call.store(call_number, std::memory_order_release);
}

InjectedFaultReport DisarmFileFaultForTesting() {
  armed_call.store(0);
  InjectedFaultReport report;
  report.calls = calls.load();
  report.injected = injected.load();
  if (report.injected) {
    report.call = static_cast<FileCall>(injected_call.load());
    report.error_name = ErrorOfCall(report.call, injected_error.load(), &report.error_count).name;
  }
  return report;
}

const char* FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kCreate:
      return "create";
    case FileCall::kOpen:
      return "open";
    case FileCall::kWrite:
      return "write";
    case FileCall::kFlush:
      return "flush";
    case FileCall::kClose:
      return "close";
    case FileCall::kRename:
      return "rename";
    case FileCall::kRemove:
      return "remove";
    case FileCall::kList:
      return "list";
    case FileCall::kStat:
      return "stat";
    case FileCall::kSize:
      return "size";
    case FileCall::kRead:
      return "read";
    case FileCall::kLock:
      return "lock";
  }
  return "?";
}

}  // namespace heartbeat
}  // namespace cairn
