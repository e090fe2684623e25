/*
 * Checks how a variant value is built from C++ types, how it sorts as a map key, and how an object
 * of any class is recovered from it. One test runs operator< over neighbours of a sorted list; the
 * next relies on the same order through map lookups. Each test builds its own values, so they can
 * run in any order.
 */
#include "flutter/encodable_value.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace flutter {
namespace {

struct Point {
  int x;
  int y;
};
struct OtherPoint {
  int x;
  int y;
};

TEST(EncodableValueTest, CStringBecomesStringNotBool) {
  EncodableValue value("text");
  ASSERT_TRUE(std::holds_alternative<std::string>(value));
  EXPECT_EQ(std::get<std::string>(value), "text");
  // Assignment converts as well: a char pointer turns into bool by a built-in conversion, which
  // C++ prefers to building a std::string, so both paths need checking.
  value = "other";
  EXPECT_EQ(std::get<std::string>(value), "other");
}

TEST(EncodableValueTest, IntegerWidthIsKept) {
  EXPECT_TRUE(std::holds_alternative<int32_t>(EncodableValue(int32_t{7})));
  EXPECT_TRUE(std::holds_alternative<int64_t>(EncodableValue(int64_t{7})));
  EXPECT_EQ(EncodableValue(int32_t{-7}).LongValue(), -7);
  // Bit 40 does not fit in 32 bits, so a narrowing LongValue would fail here.
  EXPECT_EQ(EncodableValue(int64_t{1} << 40).LongValue(), int64_t{1} << 40);
}

TEST(EncodableValueTest, OrdersByKindThenContent) {
  // Each value is strictly less than the next one.
  const EncodableValue ascending[] = {
      EncodableValue(),
      EncodableValue(false),
      EncodableValue(true),
      EncodableValue(int32_t{-1}),
      EncodableValue(int32_t{5}),
      EncodableValue(int64_t{-100}),
      EncodableValue(-std::numeric_limits<double>::infinity()),
      EncodableValue(-0.0),
      EncodableValue(0.0),
      EncodableValue(1.0),
      EncodableValue(std::numeric_limits<double>::quiet_NaN()),
      EncodableValue("a"),
      EncodableValue("b"),
      EncodableValue(EncodableList{EncodableValue(1)}),
      EncodableValue(EncodableList{EncodableValue(1), EncodableValue()}),
      EncodableValue(EncodableMap{}),
  };
  // Kind outranks number: int32 5 sorts before int64 -100 because the variant index is compared
  // first. The last line of the loop checks that no value, NaN included, is less than itself.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ascending[i] < ascending[i + 1]);
    EXPECT_FALSE(ascending[i + 1] < ascending[i]);
    EXPECT_FALSE(ascending[i] < ascending[i]);
  }
}

TEST(EncodableValueTest, MapKeyedByFloatsStaysConsistent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EncodableMap map;
  map[EncodableValue(nan)] = EncodableValue(1);
  map[EncodableValue(1.0)] = EncodableValue(2);
  map[EncodableValue(nan)] = EncodableValue(3);
  map[EncodableValue(-0.0)] = EncodableValue(4);
  map[EncodableValue(0.0)] = EncodableValue(5);
  // Five assignments leave four keys: the second NaN has the same bits and replaces 1 with 3,
  // while -0.0 and 0.0 stay apart.
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at(EncodableValue(nan)), EncodableValue(3));
  EXPECT_EQ(map.at(EncodableValue(-0.0)), EncodableValue(4));
  EXPECT_EQ(map.at(EncodableValue(0.0)), EncodableValue(5));
  EXPECT_TRUE(std::isnan(std::get<double>(map.rbegin()->first)));
}

TEST(EncodableValueTest, CustomValueTellsItsExactClass) {
  EncodableValue value(CustomEncodableValue(Point{1, 2}));
  const auto& custom = std::get<CustomEncodableValue>(value);
  EXPECT_EQ(custom.type(), typeid(Point));
  ASSERT_NE(custom.TryGet<Point>(), nullptr);
  EXPECT_EQ(custom.TryGet<Point>()->y, 2);
  // OtherPoint has the same layout as Point, so a null here shows that the match goes by type.
  EXPECT_EQ(custom.TryGet<OtherPoint>(), nullptr);

  // A copy holds its own object.
  EncodableValue copy = value;
  const Point* original = custom.TryGet<Point>();
  const Point* copied = std::get<CustomEncodableValue>(copy).TryGet<Point>();
  EXPECT_NE(original, copied);
  EXPECT_EQ(copied->x, 1);
}

}  // namespace
}  // namespace flutter
