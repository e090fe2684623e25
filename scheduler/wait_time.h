#ifndef SCHEDULER_WAIT_TIME_H_
#define SCHEDULER_WAIT_TIME_H_

#include <cstdint>

namespace cairn {
namespace scheduler {

// Wait value that means "no time limit" to Semaphore::TimedWait.
inline constexpr uint32_t kUnlimitedWaitMs = 0xFFFFFFFF;

// The tick count `offset_ms` after `now_ms`, saturating at the largest value instead of wrapping,
// so an enormous delay stays in the far future rather than becoming due at once.
inline uint64_t DueTimeMs(uint64_t now_ms, uint64_t offset_ms) {
  const uint64_t due = now_ms + offset_ms;
  return due < now_ms ? UINT64_MAX : due;
}

// How long the worker waits for `remaining_ms` (> 0) milliseconds to pass in one OS wait. Waits
// that do not fit are split: the longest finite wait is taken and the worker looks again when it
// ends. (Keeping only the low 32 bits would turn 2^32 ms into a zero wait, a busy loop, and
// 0xFFFFFFFF ms into an unlimited wait that misses the due time.)
inline uint32_t WaitTimeMs(uint64_t remaining_ms) {
  constexpr uint64_t kLongestFiniteWaitMs = kUnlimitedWaitMs - 1;
  return static_cast<uint32_t>(remaining_ms < kLongestFiniteWaitMs ? remaining_ms
                                                                   : kLongestFiniteWaitMs);
}

}  // namespace scheduler
}  // namespace cairn

#endif  // SCHEDULER_WAIT_TIME_H_
