#ifndef HEARTBEAT_TAKE_HAND_OFF_H_
#define HEARTBEAT_TAKE_HAND_OFF_H_

#include <cstdint>
#include <string>

#include "platform/mutex.h"
#include "platform/semaphore.h"

namespace cairn {
namespace heartbeat {

// TakeHandOff
//
// Hands the answer of one read-and-clear job (scheduler thread) to the caller waiting for it
// (any other thread) so that a record is cleared from the file only when a caller received it.
// The caller waits a bounded time; the job may be slower. Whichever side comes second decides,
// under one lock:
//
//   - The job, once it knows its answer and before it clears anything, calls Offer. Offer
//     returns false when the caller has already given up: the job then clears nothing, so the
//     records stay for the next call. Otherwise the answer is the caller's from then on.
//   - The job then writes the cleared record and calls Settle with whether that write
//     succeeded; a failed write turns the answer into an empty one, as nothing was cleared. A
//     job that offered nothing (nothing to take, or the read failed) calls Settle too, and the
//     caller receives empty.
//   - The caller's Await returns the settled answer. When its wait ends first, it takes the
//     offered answer if there is one (the job is clearing it; should that write fail, the
//     records stay in the file and can be handed out again, never lost) and otherwise marks
//     the hand-off abandoned and returns empty.
//
// Shared (std::shared_ptr) by the caller and the job; each side calls its functions once, in
// the order above.
class TakeHandOff {
 public:
  TakeHandOff() = default;
  TakeHandOff(const TakeHandOff&) = delete;
  TakeHandOff& operator=(const TakeHandOff&) = delete;

  // Caller side: waits at most `wait_ms` milliseconds and returns the answer it received, or
  // empty.
  std::string Await(uint32_t wait_ms);

  // Await's two steps, apart so that a test can put the job's steps between them: the wait,
  // true when the answer was settled within it; then taking the answer, which, after a wait
  // that ended first, still accepts one offered or settled in the meantime. Await is exactly
  // Collect(WaitForSettled(wait_ms)).
  bool WaitForSettled(uint32_t wait_ms);
  std::string Collect(bool settled);

  // Job side.
  bool Offer(const std::string& answer);
  void Settle(bool cleared);

 private:
  enum class State {
    kWaiting,    // the job has not offered anything, the caller still waits
    kAbandoned,  // the caller gave up first: the job clears nothing
    kOffered,    // the answer is the caller's; the job is clearing it
    kSettled,    // the answer is final
  };

  Mutex mutex_;
  Semaphore settled_;              // posted once, by Settle
  State state_ = State::kWaiting;  // guarded by mutex_
  std::string answer_;             // guarded by mutex_
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TAKE_HAND_OFF_H_
