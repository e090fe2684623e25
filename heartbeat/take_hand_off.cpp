/*
 * Passes one answer to a waiter that may give up: a timeout before any offer abandons the
 * hand-off, and Offer then returns false.
 */
#include "heartbeat/take_hand_off.h"

namespace cairn {
namespace heartbeat {

std::string TakeHandOff::Await(uint32_t wait_ms) { return Collect(WaitForSettled(wait_ms)); }

bool TakeHandOff::WaitForSettled(uint32_t wait_ms) { return settled_.TimedWait(wait_ms); }

std::string TakeHandOff::Collect(bool settled) {
  ScopedMutexLock lock(mutex_);
  // An answer offered but not yet settled is still taken after a timeout.
  if (settled || state_ == State::kOffered || state_ == State::kSettled) return answer_;
  state_ = State::kAbandoned;
  return std::string();
}

bool TakeHandOff::Offer(const std::string& answer) {
  ScopedMutexLock lock(mutex_);
  if (state_ == State::kAbandoned) return false;
  state_ = State::kOffered;
  answer_ = answer;
  return true;
}

void TakeHandOff::Settle(bool cleared) {
  {
    ScopedMutexLock lock(mutex_);
    if (state_ == State::kAbandoned) return;
    if (state_ == State::kWaiting || !cleared) answer_.clear();
    state_ = State::kSettled;
  }
  // Posted after mutex_ is released, so the woken waiter need not block on this call.
  settled_.Post();
}

}  // namespace heartbeat
}  // namespace cairn
