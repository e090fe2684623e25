#ifndef HEARTBEAT_TESTING_LOCAL_TIME_ZONE_FOR_TESTING_H_
#define HEARTBEAT_TESTING_LOCAL_TIME_ZONE_FOR_TESTING_H_

// Test code only.

#include <string>

namespace cairn {
namespace heartbeat {
namespace testing {

// ScopedLocalTimeZone
//
// Makes `zone` the process's local time zone while the object lives, through the TZ variable
// and the C library's re-read of it; the previous TZ (or its absence) is restored afterwards.
// `zone` is a fixed offset in the form both C libraries read: a three-letter name and hours
// west of UTC, e.g. "XST-14" (UTC+14) or "YST12" (UTC-12). Not thread-safe: the zone is the
// whole process's.
class ScopedLocalTimeZone {
 public:
  explicit ScopedLocalTimeZone(const char* zone);
  ~ScopedLocalTimeZone();

  ScopedLocalTimeZone(const ScopedLocalTimeZone&) = delete;
  ScopedLocalTimeZone& operator=(const ScopedLocalTimeZone&) = delete;

 private:
  bool had_previous_ = false;
  std::string previous_;
};

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TESTING_LOCAL_TIME_ZONE_FOR_TESTING_H_
