// The log file's clock over POSIX: wall time, in the UTC calendar.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "logging/log_file_io.h"

namespace cairn {
namespace internal {
namespace {

int64_t MillisecondsSince1970(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The time is the wall clock's (what the system clock says), not a count since boot.
TEST(LogFileIoPosixTest, TheTimeIsTheWallClocks) {
  const int64_t before = MillisecondsSince1970(std::chrono::system_clock::now());
  const UtcTimestamp now = UtcTimestampNow();
  const int64_t after = MillisecondsSince1970(std::chrono::system_clock::now());
  ASSERT_GE(now.millisecond, 0);
  ASSERT_LT(now.millisecond, 1000);
  const int64_t stamp = now.seconds * 1000 + now.millisecond;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST(LogFileIoPosixTest, CalendarTimeIsUtc) {
  const struct {
    int64_t seconds;
    UtcClockTime expected;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {946684799, {1999, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {1772323199, {2026, 2, 28, 23, 59, 59}},
      {1772323200, {2026, 3, 1, 0, 0, 0}},
      {1797381312, {2026, 12, 16, 0, 35, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const UtcClockTime time = UtcCalendarTime(c.seconds);
    EXPECT_EQ(time.year, c.expected.year);
    EXPECT_EQ(time.month, c.expected.month);
    EXPECT_EQ(time.day, c.expected.day);
    EXPECT_EQ(time.hour, c.expected.hour);
    EXPECT_EQ(time.minute, c.expected.minute);
    EXPECT_EQ(time.second, c.expected.second);
  }
}

}  // namespace
}  // namespace internal
}  // namespace cairn
