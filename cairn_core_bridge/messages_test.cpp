/*
 * Exercises the two records and ErrorOr in memory, without turning them into bytes. The options
 * tests build a record from its four required strings, set optional fields, and pass it through an
 * EncodableList, where an element's position alone says which field it is. FromEncodableList hands
 * back an optional, so a refused list shows as an empty result. The two refusal tests start from a
 * valid list and replace one element per case, so the outcome depends on that element alone.
 */
#include "cairn_core_bridge/messages.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace cairn_core_windows {
namespace {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

TEST(CoreCairnOptionsTest, OptionalFieldsAreAbsentUntilSet) {
  CoreCairnOptions options("k", "i", "s", "p");
  EXPECT_EQ(options.database_url(), nullptr);
  EXPECT_EQ(options.extra_option_13(), nullptr);

  options.set_database_url("");  // Empty counts as present.
  // ASSERT rather than EXPECT: the next line dereferences this pointer, so the test must stop here
  // if it is null.
  ASSERT_NE(options.database_url(), nullptr);
  EXPECT_EQ(*options.database_url(), "");

  std::string_view bucket = "b";
  options.set_storage_bucket(&bucket);
  EXPECT_EQ(*options.storage_bucket(), "b");
  // Passing a null pointer clears a field that was set. The overload taking the text by value
  // cannot do this, since even an empty text counts as present.
  options.set_storage_bucket(nullptr);
  EXPECT_EQ(options.storage_bucket(), nullptr);
}

TEST(CoreCairnOptionsTest, ListPositionsFollowDeclarationOrder) {
  CoreCairnOptions options("0", "1", "2", "3");
  // Each field is given its own list position as text, so two fields swapped in the list show up
  // as the wrong number at both places.
  options.set_extra_option_4("4");
  options.set_database_url("5");
  options.set_storage_bucket("6");
  options.set_extra_option_7("7");
  options.set_tracking_id("8");
  options.set_extra_option_9("9");
  options.set_extra_option_10("10");
  options.set_extra_option_11("11");
  options.set_extra_option_12("12");
  options.set_extra_option_13("13");
  EncodableList list = options.ToEncodableList();
  // The loop below runs only to the list's own size, so without this check a list that lost its
  // last fields would still pass.
  ASSERT_EQ(list.size(), 14u);
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i], EncodableValue(std::to_string(i)));
  }
  // An empty optional is unequal to any record, so this line also fails if the list is refused.
  EXPECT_EQ(CoreCairnOptions::FromEncodableList(list), options);
  EXPECT_EQ(options.api_key(), "0");
  EXPECT_EQ(options.project_id(), "3");
  EXPECT_EQ(*options.tracking_id(), "8");
}

// Two records equal in every field but one are unequal, for each of the fields; for an
// optional field, absent differs from empty.
TEST(CoreCairnOptionsTest, EqualityLooksAtEveryField) {
  using Set = void (*)(CoreCairnOptions*, std::string_view);
  const struct {
    const char* field;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    Set set;
  } cases[] = {
      {"api_key", [](CoreCairnOptions* o, std::string_view v) { o->set_api_key(v); }},
      {"app_id", [](CoreCairnOptions* o, std::string_view v) { o->set_app_id(v); }},
      {"messaging_sender_id",
       [](CoreCairnOptions* o, std::string_view v) { o->set_messaging_sender_id(v); }},
      {"project_id", [](CoreCairnOptions* o, std::string_view v) { o->set_project_id(v); }},
      {"extra_option_4", [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_4(v); }},
      {"database_url", [](CoreCairnOptions* o, std::string_view v) { o->set_database_url(v); }},
      {"storage_bucket", [](CoreCairnOptions* o, std::string_view v) { o->set_storage_bucket(v); }},
      {"extra_option_7", [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_7(v); }},
      {"tracking_id", [](CoreCairnOptions* o, std::string_view v) { o->set_tracking_id(v); }},
      {"extra_option_9", [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_9(v); }},
      {"extra_option_10",
       [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_10(v); }},
      {"extra_option_11",
       [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_11(v); }},
      {"extra_option_12",
       [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_12(v); }},
      {"extra_option_13",
       [](CoreCairnOptions* o, std::string_view v) { o->set_extra_option_13(v); }},
  };
  // Ties the table to the record: when kFieldCount grows and no row is added here, the build stops
  // instead of leaving the new field uncompared.
  static_assert(sizeof(cases) / sizeof(cases[0]) == CoreCairnOptions::kFieldCount);
  // Every field present and "v".
  CoreCairnOptions base("", "", "", "");
  for (const auto& c : cases) c.set(&base, "v");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // A fresh copy per row keeps the difference to a single field; changes carried over from
    // earlier rows would hide a field that the comparison skips.
    CoreCairnOptions changed = base;
    EXPECT_TRUE(changed == base);
    c.set(&changed, "w");
    EXPECT_FALSE(changed == base);
    // Both orders are compared, so a comparison that treats its two sides differently is noticed.
    EXPECT_FALSE(base == changed);
    EXPECT_TRUE(changed != base);
  }
  // Absent and empty differ, for an optional field in the middle and the last one.
  const CoreCairnOptions absent("k", "i", "s", "p");
  CoreCairnOptions empty = absent;
  empty.set_tracking_id("");
  EXPECT_NE(absent, empty);
  // Starting again from the absent record drops the tracking id set above, leaving the last field
  // as the only difference.
  empty = absent;
  empty.set_extra_option_13("");
  EXPECT_NE(absent, empty);
}

EncodableList AbsentOptionsList() {
  EncodableList list = {EncodableValue("k"), EncodableValue("i"), EncodableValue("s"),
                        EncodableValue("p")};
  // The ten added elements are default-made, hence null: 4 strings + 10 nulls = 14 fields.
  list.resize(14);
  return list;
}

TEST(CoreCairnOptionsTest, FromListChecksEveryElement) {
  struct Case {
    const char* name;
    size_t position;
    EncodableValue value;
    bool accepted;
  };
  // Positions 0 to 3 are required and accept only a string, which may be empty; positions 4 to 13
  // also accept null. Position 3 is the last required field and 13 the last optional one.
  const Case cases[] = {
      {"required empty string", 0, EncodableValue(""), true},
      {"required null", 1, EncodableValue(), false},
      {"required integer", 3, EncodableValue(3), false},
      {"optional empty string", 4, EncodableValue(""), true},
      {"optional bool", 8, EncodableValue(true), false},
      {"optional list", 13, EncodableValue(EncodableList{}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodableList list = AbsentOptionsList();
    list[c.position] = c.value;
    EXPECT_EQ(CoreCairnOptions::FromEncodableList(list).has_value(), c.accepted);
  }
  EncodableList short_list = AbsentOptionsList();
  // Only a null is removed, yet 13 elements are refused: a missing trailing element is not taken
  // as an absent field.
  short_list.pop_back();
  EXPECT_FALSE(CoreCairnOptions::FromEncodableList(short_list).has_value());
  // Elements after the 14th are ignored.
  EncodableList long_list = AbsentOptionsList();
  long_list.push_back(EncodableValue(99));
  std::optional<CoreCairnOptions> options = CoreCairnOptions::FromEncodableList(long_list);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->ToEncodableList(), AbsentOptionsList());
}

TEST(CoreInitializeResponseTest, OwnsItsOptions) {
  CoreInitializeResponse original("a", CoreCairnOptions("k", "i", "s", "p"), EncodableMap{});
  CoreInitializeResponse copy = original;
  // This is a copy of the options, so the edit reaches the response only through set_options().
  CoreCairnOptions changed = copy.options();
  changed.set_api_key("other");
  copy.set_options(changed);
  // Had the two responses shared one options record, this would now read "other".
  EXPECT_EQ(original.options().api_key(), "k");
  EXPECT_EQ(copy.options().api_key(), "other");

  CoreInitializeResponse moved = std::move(copy);
  EXPECT_EQ(moved.options().api_key(), "other");
}

// The flag has three states. The getter tells them apart by pointer: null for absent, otherwise a
// pointer to true or false. Testing the pointer alone would therefore take a stored false for
// true.
TEST(CoreInitializeResponseTest, FlagFalseDiffersFromAbsent) {
  CoreInitializeResponse response("a", CoreCairnOptions("k", "i", "s", "p"), EncodableMap{});
  EXPECT_EQ(response.optional_flag(), nullptr);
  EXPECT_TRUE(response.ToEncodableList()[2].IsNull());
  response.set_optional_flag(false);
  ASSERT_NE(response.optional_flag(), nullptr);
  EXPECT_FALSE(*response.optional_flag());
  EXPECT_EQ(response.ToEncodableList()[2], EncodableValue(false));
}

TEST(CoreInitializeResponseTest, FromListChecksEveryElement) {
  // Inside a response the options travel as a custom value holding the record, not as its field
  // list; the "options as plain list" case below shows that the bare list is refused.
  const EncodableValue options(CustomEncodableValue(CoreCairnOptions("k", "i", "s", "p")));
  const EncodableList valid = {EncodableValue("a"), options, EncodableValue(),
                               EncodableValue(EncodableMap{})};
  struct Case {
    const char* name;
    size_t position;
    EncodableValue value;
    bool accepted;
  };
  // Elements are not converted: integer 0 is no substitute for false, nor an empty list for an
  // empty map.
  const Case cases[] = {
      {"flag true", 2, EncodableValue(true), true},
      {"name null", 0, EncodableValue(), false},
      {"options as plain list", 1, EncodableValue(AbsentOptionsList()), false},
      {"options of another class", 1, EncodableValue(CustomEncodableValue(std::string("x"))),
       false},
      {"flag integer", 2, EncodableValue(0), false},
      {"extra values as list", 3, EncodableValue(EncodableList{}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodableList list = valid;
    list[c.position] = c.value;
    EXPECT_EQ(CoreInitializeResponse::FromEncodableList(list).has_value(), c.accepted);
  }
  EncodableList short_list = valid;
  short_list.pop_back();
  EXPECT_FALSE(CoreInitializeResponse::FromEncodableList(short_list).has_value());
}

TEST(ErrorOrTest, HoldsEitherValueOrError) {
  ErrorOr<std::string> value(std::string("v"));
  EXPECT_FALSE(value.has_error());
  EXPECT_EQ(value.value(), "v");
  ErrorOr<std::string> error(FlutterError("code", "message", EncodableValue(1)));
  // Which of value() and error() may be read depends on has_error(), so it is checked before the
  // error is touched.
  ASSERT_TRUE(error.has_error());
  EXPECT_EQ(error.error().code(), "code");
  EXPECT_EQ(error.error().details(), EncodableValue(1));
}

}  // namespace
}  // namespace cairn_core_windows
