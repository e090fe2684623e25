#include "heartbeat/utc_time.h"

namespace cairn {
namespace heartbeat {

bool BreakDownUtc(std::time_t time, std::tm* result) { return gmtime_s(result, &time) == 0; }

}  // namespace heartbeat
}  // namespace cairn
