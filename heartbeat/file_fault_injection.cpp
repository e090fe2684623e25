/*
 * Keeps one decider in an atomic pointer, swapped and queried without a lock.
 */
#include "heartbeat/file_fault_injection.h"

#include <atomic>

namespace cairn {
namespace heartbeat {
namespace {

std::atomic<FileFaultDecider> decider{nullptr};

}  // namespace

bool InjectedFault(FileCall call) {
  // Loaded once: a second load could find null after the check if another thread cleared it.
  const FileFaultDecider current = decider.load(std::memory_order_acquire);
  return current != nullptr && current(call);
}

void SetFileFaultDecider(FileFaultDecider new_decider) {
  decider.store(new_decider, std::memory_order_release);
}

}  // namespace heartbeat
}  // namespace cairn
