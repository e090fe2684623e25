#include <stdlib.h>
#include <time.h>

#include "heartbeat/testing/local_time_zone_for_testing.h"

namespace cairn {
namespace heartbeat {
namespace testing {

ScopedLocalTimeZone::ScopedLocalTimeZone(const char* zone) {
  if (const char* previous = getenv("TZ")) {
    had_previous_ = true;
    previous_ = previous;
  }
  _putenv_s("TZ", zone);
  _tzset();
}

ScopedLocalTimeZone::~ScopedLocalTimeZone() {
  // An empty value removes the variable.
  _putenv_s("TZ", had_previous_ ? previous_.c_str() : "");
  _tzset();
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
