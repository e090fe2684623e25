#ifndef PLATFORM_TICK_COUNT_H_
#define PLATFORM_TICK_COUNT_H_

#include <cstdint>

namespace cairn {

// Milliseconds since an arbitrary fixed start (system start on Windows), from a clock that never
// goes back. Used by the scheduler for due times.
uint64_t TickCountMs();

}  // namespace cairn

#endif  // PLATFORM_TICK_COUNT_H_
