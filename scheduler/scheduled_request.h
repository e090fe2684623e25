#ifndef SCHEDULER_SCHEDULED_REQUEST_H_
#define SCHEDULER_SCHEDULED_REQUEST_H_

#include <cstdint>
#include <memory>

#include "scheduler/callback.h"
#include "scheduler/request_status_block.h"

namespace cairn {
namespace scheduler {

// ScheduledRequest
//
// One queued unit of work. Owned exclusively by the scheduler's queue, or by the worker while it
// runs; a repeating request goes back into the queue after each run.
struct ScheduledRequest {
  uint64_t id = 0;  // 1 for a scheduler's first request, then 2, 3, ...
  std::shared_ptr<callback::Callback> callback;  // May be null: then it never runs.
  uint64_t delay_ms = 0;                         // Delay before the first run.
  uint64_t repeat_ms = 0;                        // Interval between runs; 0 runs once.
  uint64_t due_ms = 0;  // Tick count (TickCountMs) at which the request becomes due.
  std::shared_ptr<RequestStatusBlock> status;
};

// Heap order for std::push_heap / std::pop_heap: puts the request with the smallest
// (due_ms, id) on top, so requests due at the same moment run in scheduling order.
struct LaterRequestFirst {
  bool operator()(const std::unique_ptr<ScheduledRequest>& a,
                  const std::unique_ptr<ScheduledRequest>& b) const {
    if (a->due_ms != b->due_ms) return a->due_ms > b->due_ms;
    return a->id > b->id;
  }
};

}  // namespace scheduler
}  // namespace cairn

#endif  // SCHEDULER_SCHEDULED_REQUEST_H_
