/*
 * Sends each text to the platform's stream first, then to an optional observer held in an atomic
 * pointer, so it can be swapped while other threads write.
 */
#include "platform/debug_output.h"

#include <atomic>

#include "platform/debug_output_backend.h"

namespace cairn {
namespace {

std::atomic<DebugOutputObserver> g_observer{nullptr};

}  // namespace

void WriteDebugOutput(const char* text) {
  internal::WritePlatformDebugOutput(text);
  DebugOutputObserver observer = g_observer.load(std::memory_order_acquire);
  if (observer != nullptr) observer(text);
}

void SetDebugOutputObserverForTesting(DebugOutputObserver observer) {
  g_observer.store(observer, std::memory_order_release);
}

}  // namespace cairn
