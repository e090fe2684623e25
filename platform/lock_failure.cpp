#include "platform/lock_failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace cairn {
namespace {

std::atomic<LockFailureHandler> g_handler{nullptr};
std::atomic<bool> g_fail_next_wait{false};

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

void FailNextLockWaitForTesting() { g_fail_next_wait.store(true, std::memory_order_relaxed); }

bool TakeInjectedLockWaitFailure() {
  return g_fail_next_wait.load(std::memory_order_relaxed) &&
         g_fail_next_wait.exchange(false, std::memory_order_relaxed);
}

}  // namespace cairn
