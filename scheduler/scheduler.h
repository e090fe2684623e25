#ifndef SCHEDULER_SCHEDULER_H_
#define SCHEDULER_SCHEDULER_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "scheduler/callback.h"

namespace cairn {
namespace scheduler {

class RequestStatusBlock;
class SchedulerState;

// RequestHandle
//
// The caller's view of one scheduled request. Copies share the same request. An empty handle
// (default-constructed) refers to nothing. Safe to use from any thread except that a callback
// must not Cancel its own request (the request's lock is held while the callback runs).
class RequestHandle {
 public:
  RequestHandle();
  explicit RequestHandle(std::shared_ptr<RequestStatusBlock> status);

  // Stops future runs. Waits while the callback is running. Returns true if this call
  // cancelled the request; false if the handle is empty, the request was already cancelled or
  // a one-shot request has already run.
  bool Cancel();
  bool IsCancelled() const;
  // True once a one-shot request has run. A repeating request never becomes triggered.
  bool IsTriggered() const;
  bool IsEmpty() const;

 private:
  std::shared_ptr<RequestStatusBlock> status_;
};

// Scheduler
//
// Runs callbacks on one worker thread, in order of due time (ties in scheduling order). The
// worker starts with the first Schedule. Any thread may Schedule; a callback may Schedule on its
// own scheduler, but must neither Cancel its own handle nor call Shutdown.
class Scheduler {
 public:
  Scheduler();
  // Shuts down, then destroys the remaining requests without running them.
  ~Scheduler();

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Queues `callback` to run `delay_ms` from now, then every `repeat_ms` if that is not 0.
  // Raises std::system_error if the worker cannot start (nothing is queued then). After
  // Shutdown the request is accepted but never runs.
  RequestHandle Schedule(std::unique_ptr<callback::Callback> callback, uint64_t delay_ms = 0,
                         uint64_t repeat_ms = 0);
  RequestHandle Schedule(const std::function<void()>& function, uint64_t delay_ms = 0,
                         uint64_t repeat_ms = 0);

  // Stops the worker and waits for it (and so for a running callback) to finish. Idempotent.
  // Must not be called from a callback.
  void Shutdown();

  // True once a worker thread has been started (and not yet joined).
  bool HasWorkerForTesting() const;

 private:
  std::unique_ptr<SchedulerState> state_;
};

}  // namespace scheduler
}  // namespace cairn

#endif  // SCHEDULER_SCHEDULER_H_
