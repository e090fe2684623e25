/*
 * Answers the file layer's question whether a system call fails, and sets the platform error when
 * it does. Arming or planting fills one shared state under its mutex and then installs Decide,
 * which counts and records calls while armed and tries the armed fault before the planted rename
 * failure. Disarming hands the report out but leaves Decide installed, so a planted failure keeps
 * working between armed runs.
 */
#include "heartbeat/testing/file_faults.h"

#include <mutex>

#include "heartbeat/testing/platform_errors.h"

namespace cairn {
namespace heartbeat {
namespace {

// The armed fault and what it met. Calls come from the scheduler threads of the code under
// test as well as from the test's own, so every field is guarded by the mutex.
struct FaultState {
  std::mutex mutex;
  bool armed = false;
  uint64_t target = 0;  // 0: no call fails
  size_t error_choice = 0;
  FaultMode mode = FaultMode::kOneShot;
  PlantedRenameFailure rename_failure = PlantedRenameFailure::kNone;
  InjectedFaultReport report;
  // The choice behind the first failed call, kept so that disarming can look up the same error
  // again for the report's name and count.
  size_t first_error_choice = 0;
};

FaultState& State() {
  static FaultState* const state = new FaultState();  // never destroyed: threads may outlive exit
  return *state;
}

// The `choice`-th error (modulo their number) of the kind `call`; *count receives their number.
const internal::PlatformError& ErrorOfCall(FileCall call, size_t choice, size_t* count) {
  size_t size = 0;
  const internal::PlatformError* errors = internal::PlatformErrors(&size);
  *count = 0;
  for (size_t i = 0; i < size; ++i) *count += errors[i].call == call ? 1 : 0;
  // The modulo wraps a large choice: with 3 errors of the kind, choice 4 becomes 1, the second
  // match. The zero test avoids a division by zero.
  size_t wanted = *count == 0 ? 0 : choice % *count;
  for (size_t i = 0; i < size; ++i) {
    // wanted drops only on entries of the right kind, because && skips the decrement for the
    // others.
    if (errors[i].call == call && wanted-- == 0) return errors[i];
  }
  return errors[0];  // unreachable: every kind has an error
}

bool Decide(FileCall call) {
  FaultState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  uint64_t number = 0;
  if (state.armed) {
    state.report.met.push_back(call);
    number = ++state.report.calls;
  }
  // number stays 0 while disarmed, so the test of target against 0 keeps 0 == 0 from counting as a
  // hit. With target 3, kOneShot fails call 3 alone; kPersistent fails 3, 4, 5 and so on.
  const bool fails = state.target != 0 &&
                     (number == state.target ||
                      (state.mode == FaultMode::kPersistent && number > state.target));
  if (fails) {
    size_t count = 0;
    const internal::PlatformError& error = ErrorOfCall(call, state.error_choice, &count);
    if (!state.report.injected) {
      state.report.injected = true;
      state.report.call = call;
      state.first_error_choice = state.error_choice;
    }
    state.report.failed.insert(call);
    internal::SetPlatformError(error.code);
    return true;
  }
  // Reached only when the armed fault spares this call. A planted failure works while disarmed
  // too, and it leaves report.failed and report.injected as they were.
  if (call == FileCall::kRename && state.rename_failure != PlantedRenameFailure::kNone) {
    internal::SetPlatformError(state.rename_failure == PlantedRenameFailure::kRefused
                                   ? internal::RefusedRenameError().code
                                   : internal::FailedRenameError().code);
    return true;
  }
  return false;
}

}  // namespace

void ArmFileFaultForTesting(uint64_t call_number, size_t error_choice, FaultMode mode) {
  FaultState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.report = InjectedFaultReport();
    state.target = call_number;
    state.error_choice = error_choice;
    state.mode = mode;
    state.armed = true;
  }
  SetFileFaultDecider(&Decide);
}

void PlantRenameFailureForTesting(PlantedRenameFailure failure) {
  FaultState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.rename_failure = failure;
  }
  SetFileFaultDecider(&Decide);
}

InjectedFaultReport DisarmFileFaultForTesting() {
  FaultState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.armed = false;
  state.target = 0;
  InjectedFaultReport report = std::move(state.report);
  // The moved-from report has unspecified contents, hence a fresh one.
  state.report = InjectedFaultReport();
  if (report.injected) {
    report.error_name =
        ErrorOfCall(report.call, state.first_error_choice, &report.error_count).name;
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
