#ifndef SCHEDULER_SCHEDULER_H_
#define SCHEDULER_SCHEDULER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "scheduler/callback.h"

namespace cairn {
namespace scheduler {

class RequestStatusBlock;
struct ScheduledRequest;

// RequestHandle
//
// The caller's view of one scheduled request: shared ownership of the request's status, never of
// its callback. Copies refer to the same request; a default-constructed handle is empty.
//
// Threading: any thread may use a handle, except that a callback must not call Cancel,
// IsCancelled or IsTriggered on its own request's handle (the request's non-recursive lock is
// held while the callback runs, so the call would never return).
class RequestHandle {
 public:
  RequestHandle();
  explicit RequestHandle(std::shared_ptr<RequestStatusBlock> status);

  // Stops every future run of the request. If the callback is running, waits until it returns.
  // Returns true if this call cancelled the request; false if the handle is empty, the request
  // was already cancelled, or it is a one-shot request that has already run.
  bool Cancel();
  // True once Cancel has succeeded on any handle of the request. False for an empty handle.
  bool IsCancelled() const;
  // True once the callback has run (once or more). False for an empty handle.
  bool IsTriggered() const;
  bool IsEmpty() const;

 private:
  std::shared_ptr<RequestStatusBlock> status_;
};

// Scheduler
//
// Runs callbacks one at a time on a single worker thread, in order of due time; requests due at
// the same millisecond run in the order they were scheduled. The worker starts with the first
// Schedule and sleeps on a semaphore until the next request is due; it never polls.
//
// Threading: Schedule, Shutdown and destruction may be called from any thread. Callbacks run
// only on the worker. A callback may Schedule on its own scheduler (no scheduler lock is held
// while it runs) but must neither Cancel its own handle nor call Shutdown (that would join the
// worker from the worker).
//
// Example:
//   Scheduler scheduler;
//   RequestHandle handle = scheduler.Schedule([] { DoWork(); }, /*delay_ms=*/100);
//   ...
//   handle.Cancel();
class Scheduler {
 public:
  Scheduler();
  // Shuts down, then destroys the requests still queued without running them.
  ~Scheduler();

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Queues `callback` (ownership passes to the scheduler) to run `delay_ms` milliseconds from
  // now, then every `repeat_ms` milliseconds if that is not 0, counted from the start of the
  // worker turn that ran it. A null callback is queued but never runs. Starts the worker if
  // there is none; if it cannot start, raises std::system_error and queues nothing. After
  // Shutdown the request is accepted but never runs.
  RequestHandle Schedule(std::unique_ptr<callback::Callback> callback, uint64_t delay_ms = 0,
                         uint64_t repeat_ms = 0);
  // The same for a function object, copied into a new CallbackStdFunction.
  RequestHandle Schedule(const std::function<void()>& function, uint64_t delay_ms = 0,
                         uint64_t repeat_ms = 0);

  // Stops the worker and waits for it to end. A callback that is running is finished first, and
  // requests already due when the worker next looks are still run; requests not yet due never
  // run. Idempotent. REQUIRES: not called from a callback of this scheduler.
  void Shutdown();

  // True while a worker thread exists (started and not yet joined).
  bool HasWorkerForTesting() const;

  // Replaces the millisecond clock due times are read from (TickCountMs by default), so that a
  // test can make a request late without waiting for it. `clock` must never go back and is
  // called on the worker and in Schedule. REQUIRES: called before the first Schedule.
  void SetClockForTesting(std::function<uint64_t()> clock);

  // Installs a function Shutdown calls once the worker has been told to stop and before it is
  // joined, on the thread calling Shutdown (only the first Shutdown calls it), so that a test
  // can let a running callback finish only while Shutdown waits for it.
  // REQUIRES: called on the thread that calls Shutdown, before it does.
  void SetShutdownHookForTesting(std::function<void()> hook);

 private:
  // The worker thread's routine; `argument` is the Scheduler.
  static void WorkerLoop(void* argument);

  // Set before the worker starts, then only read.
  std::function<uint64_t()> clock_;
  std::function<void()> shutdown_hook_;

  // Guarded by queue_lock_.
  std::unique_ptr<Thread> worker_;
  uint64_t request_counter_ = 0;
  bool terminating_ = false;
  // Binary min-heap on (due_ms, id), kept with std::push_heap / std::pop_heap.
  std::vector<std::unique_ptr<ScheduledRequest>> queue_;

  mutable Mutex queue_lock_{Mutex::kModeRecursive};
  // Posted whenever the worker should look at the queue again.
  Semaphore wake_signal_;
};

}  // namespace scheduler
}  // namespace cairn

#endif  // SCHEDULER_SCHEDULER_H_
