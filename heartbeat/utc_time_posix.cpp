#include "heartbeat/utc_time.h"

namespace cairn {
namespace heartbeat {

bool BreakDownUtc(std::time_t time, std::tm* result) { return gmtime_r(&time, result) != nullptr; }

}  // namespace heartbeat
}  // namespace cairn
