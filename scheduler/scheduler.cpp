#include "scheduler/scheduler.h"

#include <algorithm>
#include <utility>

#include "platform/debug_output.h"
#include "platform/tick_count.h"
#include "scheduler/request_status_block.h"
#include "scheduler/scheduled_request.h"
#include "scheduler/wait_time.h"

namespace cairn {
namespace scheduler {
namespace {

// Runs `request` if it is still live. Returns true when the request should be queued again.
// Takes only the request's status lock, which stays held for the whole run so that Cancel waits
// for a run in progress. REQUIRES: the queue lock is not held.
bool RunRequest(ScheduledRequest& request) {
  ScopedMutexLock lock(request.status->lock);
  if (!request.callback || request.status->cancelled) return false;
  try {
    request.callback->Run();
  } catch (...) {
    // Callbacks are expected to handle their own failures. One that does not must not end the
    // worker (and with it every later request), so the run counts as done and the worker goes
    // on.
    WriteDebugOutput("Scheduler: a scheduled callback ended with an exception");
  }
  request.status->triggered = true;
  return request.repeat_ms > 0;
}

}  // namespace

Scheduler::Scheduler() : clock_(&TickCountMs) {}

Scheduler::~Scheduler() {
  Shutdown();
  // Take the leftovers out under the lock and destroy them outside it: a callback's destructor
  // is arbitrary code. None of them runs.
  std::vector<std::unique_ptr<ScheduledRequest>> remaining;
  {
    ScopedMutexLock lock(queue_lock_);
    remaining.swap(queue_);
  }
  remaining.clear();
}

RequestHandle Scheduler::Schedule(std::unique_ptr<callback::Callback> callback, uint64_t delay_ms,
                                  uint64_t repeat_ms) {
  // Built before the lock is taken so that, if the worker cannot start, the callback is destroyed
  // after the lock is released.
  auto request = std::make_unique<ScheduledRequest>();
  request->callback = std::move(callback);
  request->delay_ms = delay_ms;
  request->repeat_ms = repeat_ms;
  request->status = std::make_shared<RequestStatusBlock>(repeat_ms != 0);
  RequestHandle handle(request->status);

  ScopedMutexLock lock(queue_lock_);
  if (!worker_ && !terminating_) {
    worker_ = Thread::Start(&Scheduler::WorkerLoop, this);  // May raise std::system_error.
  }
  request->id = ++request_counter_;
  request->due_ms = DueTimeMs(clock_(), delay_ms);
  queue_.push_back(std::move(request));
  std::push_heap(queue_.begin(), queue_.end(), LaterRequestFirst());
  wake_signal_.Post();
  return handle;
}

RequestHandle Scheduler::Schedule(const std::function<void()>& function, uint64_t delay_ms,
                                  uint64_t repeat_ms) {
  return Schedule(std::make_unique<callback::CallbackStdFunction>(function), delay_ms, repeat_ms);
}

void Scheduler::Shutdown() {
  {
    ScopedMutexLock lock(queue_lock_);
    if (terminating_) return;
    terminating_ = true;
  }
  wake_signal_.Post();
  if (shutdown_hook_) shutdown_hook_();
  // The worker takes the queue lock to see terminating_, so it is joined outside the lock.
  std::unique_ptr<Thread> worker;
  {
    ScopedMutexLock lock(queue_lock_);
    worker = std::move(worker_);
  }
  if (worker) worker->Join();
}

bool Scheduler::HasWorkerForTesting() const {
  ScopedMutexLock lock(queue_lock_);
  return worker_ != nullptr;
}

void Scheduler::SetClockForTesting(std::function<uint64_t()> clock) { clock_ = std::move(clock); }

void Scheduler::SetShutdownHookForTesting(std::function<void()> hook) {
  shutdown_hook_ = std::move(hook);
}

// One turn: read the clock once; take the request at the top of the heap if it is due, else
// sleep on wake_signal_ until it is due (or without limit on an empty heap) or a post arrives.
// terminating_ is looked at only after a sleep, so requests already due are still run before
// the worker stops. The queue lock and a status lock are never held together.
void Scheduler::WorkerLoop(void* argument) {
  Scheduler& self = *static_cast<Scheduler*>(argument);
  for (;;) {
    const uint64_t now_ms = self.clock_();
    std::unique_ptr<ScheduledRequest> request;
    uint32_t wait_ms = kUnlimitedWaitMs;
    {
      ScopedMutexLock lock(self.queue_lock_);
      if (!self.queue_.empty()) {
        const ScheduledRequest& top = *self.queue_.front();
        if (top.due_ms > now_ms) {
          wait_ms = WaitTimeMs(top.due_ms - now_ms);
        } else {
          std::pop_heap(self.queue_.begin(), self.queue_.end(), LaterRequestFirst());
          request = std::move(self.queue_.back());
          self.queue_.pop_back();
        }
      }
    }

    if (!request) {
      // Whether the wait ends by a post or by time does not matter. Any number of posts made
      // meanwhile wakes the loop only once.
      self.wake_signal_.TimedWait(wait_ms);
      while (self.wake_signal_.TimedWait(0)) {
      }
      ScopedMutexLock lock(self.queue_lock_);
      if (self.terminating_) return;
      continue;
    }

    if (RunRequest(*request)) {
      // The next run counts from the start of this turn, not from the previous due time.
      request->due_ms = DueTimeMs(now_ms, request->repeat_ms);
      ScopedMutexLock lock(self.queue_lock_);
      self.queue_.push_back(std::move(request));
      std::push_heap(self.queue_.begin(), self.queue_.end(), LaterRequestFirst());
    }
    // Otherwise the request (cancelled, without callback, or a finished one-shot) is destroyed
    // here, outside every lock, dropping its references to the callback and the status.
  }
}

}  // namespace scheduler
}  // namespace cairn
