/*
 * Cancel and the flag queries return false on an empty handle; otherwise they use the shared
 * status under its lock, and so block while the callback runs.
 */
#include <utility>

#include "scheduler/request_status_block.h"
#include "scheduler/scheduler.h"

namespace cairn {
namespace scheduler {

RequestHandle::RequestHandle() = default;

RequestHandle::RequestHandle(std::shared_ptr<RequestStatusBlock> status)
    : status_(std::move(status)) {}

bool RequestHandle::Cancel() {
  if (!status_) return false;
  ScopedMutexLock lock(status_->lock);
  // A repeating request can still be cancelled after it has triggered; a one-shot cannot, and its
  // cancelled flag stays false.
  if (status_->cancelled || (!status_->repeat && status_->triggered)) return false;
  status_->cancelled = true;
  return true;
}

bool RequestHandle::IsCancelled() const {
  if (!status_) return false;
  ScopedMutexLock lock(status_->lock);
  return status_->cancelled;
}

bool RequestHandle::IsTriggered() const {
  if (!status_) return false;
  ScopedMutexLock lock(status_->lock);
  return status_->triggered;
}

bool RequestHandle::IsEmpty() const { return status_ == nullptr; }

}  // namespace scheduler
}  // namespace cairn
