#ifndef HEARTBEAT_UTC_TIME_H_
#define HEARTBEAT_UTC_TIME_H_

#include <ctime>

namespace cairn {
namespace heartbeat {

// Breaks `time` down as UTC into *result with the platform's reentrant call. Returns false when
// the time cannot be represented. Safe from any thread.
bool BreakDownUtc(std::time_t time, std::tm* result);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_UTC_TIME_H_
