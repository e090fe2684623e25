#include "heartbeat/heartbeat_json.h"

#include <string>

#include "gtest/gtest.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr char kUserAgent[] =
    "cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 cairn-cpp-buildsrc/github_action_built "
    "cairn-cpp-os/windows cairn-cpp-stl/MD flutter-cairn-core/3.15.2";

TEST(HeartbeatJsonTest, DocumentIsCompactWithSortedKeys) {
  StoredHeartbeats record;
  record.last_date = "2026-12-13";  // not part of the document
  record.dates_by_agent[kUserAgent] = {"2026-12-12", "2026-12-13"};
  EXPECT_EQ(BuildHeartbeatJson(record),
            std::string("{\"heartbeats\":[{\"agent\":\"") + kUserAgent +
                "\",\"dates\":[\"2026-12-12\",\"2026-12-13\"]}],\"version\":\"2\"}");
}

TEST(HeartbeatJsonTest, AgentsInBytewiseOrderAndEmptyLists) {
  StoredHeartbeats record;
  record.dates_by_agent["\xC3\xA9"] = {"3"};
  record.dates_by_agent["b"] = {};
  record.dates_by_agent["a"] = {"1", "2"};
  EXPECT_EQ(BuildHeartbeatJson(record),
            "{\"heartbeats\":[{\"agent\":\"a\",\"dates\":[\"1\",\"2\"]},"
            "{\"agent\":\"b\",\"dates\":[]},{\"agent\":\"\\u00E9\",\"dates\":[\"3\"]}],"
            "\"version\":\"2\"}");
  EXPECT_EQ(BuildHeartbeatJson(StoredHeartbeats()), "{\"heartbeats\":[],\"version\":\"2\"}");
}

TEST(HeartbeatJsonTest, StringEscaping) {
  const struct {
    std::string input;
    std::string expected;  // without the surrounding quotes
  } cases[] = {
      {" az~/'", " az~/'"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x1F\x7F", "\\u0001\\u001F\\u007F"},
      {"\xC2\x80", "\\u0080"},
      {"\xC3\xA9", "\\u00E9"},
      {"\xE2\x82\xAC", "\\u20AC"},
      {"\xEF\xBF\xBF", "\\uFFFF"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
      {"\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF"},
      {"\xE0\xA0\x80", "\\u0800"},                   // the smallest three-byte one
      {"\xED\x9F\xBF", "\\uD7FF"},                   // just below the surrogates
      {"\xEE\x80\x80", "\\uE000"},                   // just above the surrogates
      {"\xF0\x90\x80\x80", "\\uD800\\uDC00"},         // the smallest four-byte one
      // Not UTF-8: each offending byte alone, then decoding resumes at the next byte.
      {"\xFF", "\\xFF"},
      {"a\x80z", "a\\x80z"},
      {"\xE2\x82", "\\xE2\\x82"},
      {"\xE2\x82z", "\\xE2\\x82z"},
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong
      {"\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},           // overlong, the largest
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // encoded surrogate, the lowest
      {"\xED\xBF\xBF", "\\xED\\xBF\\xBF"},           // encoded surrogate, the highest
      {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},  // overlong four-byte
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},
      {"\xC3\xC3\xA9", "\\xC3\\u00E9"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.expected);
    std::string out = "prefix";
    AppendJsonString(test_case.input, &out);
    EXPECT_EQ(out, "prefix\"" + test_case.expected + "\"");
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
