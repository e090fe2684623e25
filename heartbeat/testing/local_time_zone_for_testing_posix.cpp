/*
 * Points TZ at a given zone for the object's lifetime, then restores the old value or its absence,
 * calling tzset() after each change so the C library rereads it.
 */
#include <stdlib.h>
#include <time.h>

#include "heartbeat/testing/local_time_zone_for_testing.h"

namespace cairn {
namespace heartbeat {
namespace testing {

ScopedLocalTimeZone::ScopedLocalTimeZone(const char* zone) {
  // Saved before setenv, which may invalidate the pointer getenv returned.
  if (const char* previous = getenv("TZ")) {
    had_previous_ = true;
    previous_ = previous;
  }
  setenv("TZ", zone, 1);
  tzset();
}

ScopedLocalTimeZone::~ScopedLocalTimeZone() {
  if (had_previous_) {
    setenv("TZ", previous_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
