/*
 * Keeps two process-wide atomics: the handler told of a failed lock wait, and the number of waits
 * that tests have asked to fail. A lock takes one injected failure per wait and, on any failure,
 * reports through the current handler, or the default one when none is installed.
 */
#include "platform/lock_failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace cairn {
namespace {

std::atomic<LockFailureHandler> g_handler{nullptr};
std::atomic<unsigned> g_failing_waits{0};  // kEveryLockWait: all of them

}  // namespace

void DefaultLockFailureHandler(const char* text) {
  std::fputs("ASSERT: ", stdout);
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
  // abort() discards buffered output; the line must survive when stdout is a pipe or a file.
  std::fflush(stdout);
  std::abort();
}

void SetLockFailureHandler(LockFailureHandler handler) {
  g_handler.store(handler, std::memory_order_release);
}

void ReportLockWaitFailure() {
  LockFailureHandler handler = g_handler.load(std::memory_order_acquire);
  (handler != nullptr ? handler : DefaultLockFailureHandler)(kLockWaitFailureText);
}

void FailNextLockWaitForTesting() { FailLockWaitsForTesting(1); }

void FailLockWaitsForTesting(unsigned count) {
  g_failing_waits.store(count, std::memory_order_relaxed);
}

bool TakeInjectedLockWaitFailure() {
  unsigned left = g_failing_waits.load(std::memory_order_relaxed);
  while (left != 0) {
    if (left == kEveryLockWait) return true;
    // A failed exchange reloads `left`, so the loop tests for zero again and the count cannot wrap
    // round to kEveryLockWait. With a count of 1 and two threads, one moves it to 0 and the other
    // returns false.
    if (g_failing_waits.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

}  // namespace cairn
