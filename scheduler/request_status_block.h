#ifndef SCHEDULER_REQUEST_STATUS_BLOCK_H_
#define SCHEDULER_REQUEST_STATUS_BLOCK_H_

#include "platform/mutex.h"

namespace cairn {
namespace scheduler {

// RequestStatusBlock
//
// The part of a scheduled request that outlives it: shared by the queued request and every
// RequestHandle of it. `lock` guards the flags and is held by the worker for the whole run of the
// callback, so a Cancel issued during a run waits for the run to end.
//
// The lock is non-recursive: a thread must not take it while holding it, and it must never be
// taken while the scheduler's queue lock is held (or the other way round).
class RequestStatusBlock {
 public:
  explicit RequestStatusBlock(bool repeat) : repeat(repeat) {}

  RequestStatusBlock(const RequestStatusBlock&) = delete;
  RequestStatusBlock& operator=(const RequestStatusBlock&) = delete;

  Mutex lock{Mutex::kModeNonRecursive};
  // Guarded by lock.
  bool cancelled = false;  // Set by Cancel; a cancelled request never runs again.
  bool triggered = false;  // Set after the callback has run (once or more).
  // Constant after construction.
  const bool repeat;  // Whether the request repeats (its interval is not 0).
};

}  // namespace scheduler
}  // namespace cairn

#endif  // SCHEDULER_REQUEST_STATUS_BLOCK_H_
