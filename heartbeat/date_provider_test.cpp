#include "heartbeat/date_provider.h"

#include <ctime>
#include <string>

#include "gtest/gtest.h"

namespace cairn {
namespace heartbeat {
namespace {

TEST(DateProviderTest, FormatsTheUtcDay) {
  const struct {
    std::time_t time;
    const char* date;
  } cases[] = {
      {0, "1970-01-01"},
      {946684799, "1999-12-31"},   // last second of a year
      {1772753400, "2026-03-05"},  // 23:30 UTC: a day later in every zone east of UTC+0:30
      {1772755200, "2026-03-06"},  // midnight UTC
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.date);
    EXPECT_EQ(FormatUtcDate(test_case.time), test_case.date);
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
