/*
 * Reads the monotonic clock in milliseconds.
 */
#include <ctime>

#include "platform/tick_count.h"

namespace cairn {

uint64_t TickCountMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Rounds down: 2 s and 1999999 ns give 2001.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace cairn
