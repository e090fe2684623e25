/*
 * Reads the 64-bit tick count, which avoids the 32-bit counter's 49.7-day wrap.
 */
#include <windows.h>

#include "platform/tick_count.h"

namespace cairn {

uint64_t TickCountMs() { return GetTickCount64(); }

}  // namespace cairn
