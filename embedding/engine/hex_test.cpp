/*
 * Checks the writer on fixed bytes and the parser on a table of accepted and refused texts.
 */
#include "hex.h"

#include <gtest/gtest.h>

namespace orvane_engine {
namespace {

TEST(HexTest, WritesLowerCaseDigitsAndDashForNothing) {
  // Zeros in either half of a byte would expose a dropped leading zero or swapped digits.
  const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(HexOrDash(bytes, sizeof bytes), "000fa0ff");
  EXPECT_EQ(HexOrDash(nullptr, 0), "-");
}

TEST(HexTest, ParsesTheScriptForms) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"-", true, {}},
      {"07026162", true, {0x07, 0x02, 0x61, 0x62}},
      {"aBcD", true, {0xab, 0xcd}},
      {"", false, {}},
      {"0", false, {}},      // odd length
      {"0g", false, {}},     // not a digit
      {"--", false, {}},     // dash only alone
      {"0x01", false, {}},   // no prefix
      {"01 02", false, {}},  // no spaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 0x99 marker reveals a write: "-" must clear it, and a refused text must keep it.
    std::vector<uint8_t> bytes = {0x99};
    EXPECT_EQ(ParseHexOrDash(c.text, &bytes), c.ok);
    EXPECT_EQ(bytes, c.ok ? c.bytes : std::vector<uint8_t>{0x99});  // untouched on failure
  }
}

}  // namespace
}  // namespace orvane_engine
