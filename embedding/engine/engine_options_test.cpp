/*
 * Checks the two option parsers directly, without going through the environment, with one table of
 * inputs for each. Each case starts from fresh options and a fresh error string, so nothing stored
 * by one case can make the next one pass.
 */
#include "engine_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvane_engine {
namespace {

TEST(EngineOptionsTest, ConsumedMessagesAreDecimalOrHexNumbersSeparatedByCommas) {
  struct Case {
    const char* text;
    bool ok;
    std::set<unsigned> numbers;  // those read, also before a bad entry
  };
  const Case cases[] = {
      {"29", true, {29}},
      {"0x1D", true, {29}},
      {"0x1d, 5 ,\t0XFFFF", true, {5, 29, 0xFFFF}},
      {"65535", true, {65535}},
      {"65536", false, {}},
      {"0x10000", false, {}},
      {"5,,6", false, {5}},
      {"5,", false, {5}},
      {"", false, {}},
      {"0x", false, {}},
      {"1d", false, {}},
      {"-1", false, {}},
      {"5 6", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EngineOptions options;
    std::string error;
    EXPECT_EQ(ParseConsumedMessages(c.text, &options, &error), c.ok);
    EXPECT_EQ(options.consumed_messages, c.numbers);
    // The error text must be there exactly when parsing fails, since the caller prints it on a
    // false result.
    EXPECT_EQ(error.empty(), c.ok) << error;
  }
}

TEST(EngineOptionsTest, FirstFrameIsEarlyOnlyForEarly) {
  struct Case {
    const char* text;
    bool ok;
    bool early;
  };
  // "Early" fails because the comparison is case-sensitive, and a refused value must leave the
  // default in place.
  const Case cases[] = {{"early", true, true}, {"", true, false}, {"Early", false, false},
                        {"late", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EngineOptions options;
    std::string error;
    EXPECT_EQ(ParseFirstFrameOption(c.text, &options, &error), c.ok);
    EXPECT_EQ(options.early_first_frame, c.early);
  }
}

}  // namespace
}  // namespace orvane_engine
