#include "heartbeat/date_provider.h"

#include <ctime>
#include <string>

#include "gtest/gtest.h"
#include "heartbeat/testing/local_time_zone_for_testing.h"

namespace cairn {
namespace heartbeat {
namespace {

std::string LocalDay(std::time_t time) {
  char text[16] = "";
  const std::tm* local = std::localtime(&time);
  if (local != nullptr) std::strftime(text, sizeof(text), "%Y-%m-%d", local);
  return text;
}

// The UTC day, whatever the local zone: each zone is checked to take effect first (two
// instants half an hour apart, on either side of midnight UTC, fall on these local days).
TEST(DateProviderTest, FormatsTheUtcDayInEveryZone) {
  constexpr std::time_t kBeforeMidnight = 1772753400;  // 2026-03-05 23:30 UTC
  constexpr std::time_t kMidnight = 1772755200;        // 2026-03-06 00:00 UTC
  const struct {
    const char* zone;
    const char* local_day_before;
    const char* local_day_at;
  } zones[] = {
      {"UTC0", "2026-03-05", "2026-03-06"},
      {"XST-14", "2026-03-06", "2026-03-06"},  // UTC+14
      {"YST12", "2026-03-05", "2026-03-05"},   // UTC-12
  };
  const struct {
    std::time_t time;
    const char* date;
  } cases[] = {
      {0, "1970-01-01"},
      {946684799, "1999-12-31"},  // last second of a year
      {kBeforeMidnight, "2026-03-05"},
      {kMidnight, "2026-03-06"},
  };
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.zone);
    testing::ScopedLocalTimeZone scoped_zone(zone.zone);
    ASSERT_EQ(LocalDay(kBeforeMidnight), zone.local_day_before);
    ASSERT_EQ(LocalDay(kMidnight), zone.local_day_at);
    for (const auto& test_case : cases) {
      SCOPED_TRACE(test_case.date);
      EXPECT_EQ(FormatUtcDate(test_case.time), test_case.date);
    }
  }
}

TEST(DateProviderTest, ImplReturnsTodayInUtc) {
  const std::time_t before = std::time(nullptr);
  const std::string date = DateProviderImpl().GetDate();
  const std::time_t after = std::time(nullptr);
  // Equal to the day at one of the two instants (the call may straddle midnight).
  EXPECT_TRUE(date == FormatUtcDate(before) || date == FormatUtcDate(after)) << date;
  EXPECT_EQ(date.size(), 10u);
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
