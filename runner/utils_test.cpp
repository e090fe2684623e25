/*
 * Checks Utf16ToUtf8 byte for byte, with a table of valid and invalid inputs and then one long
 * text.
 */
#include "utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16ToUtf8Test, ConvertsValidTextAndEmptiesInvalidText) {
  struct Case {
    const char* name;
    const wchar_t* input;
    std::string expected;
  };
  // A \x escape takes in every hex digit after it, so text following one must start with another
  // character, as the y after \xde00 does.
  const Case cases[] = {
      {"null pointer", nullptr, ""},
      {"empty", L"", ""},
      {"ascii", L"a", "a"},
      {"inner space", L"b c", "b c"},
      {"two-byte", L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {"three-byte", L"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"surrogate pair", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", L"\xd83d", ""},
      {"lone low surrogate inside text", L"ab\xde00yz", ""},
      {"pair in the wrong order", L"\xde00\xd83d", ""},
      {"high surrogate at the end", L"ok\xd83d", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.input), c.expected);
  }
}

TEST(Utf16ToUtf8Test, KeepsLongTextWhole) {
  // Each character is one UTF-16 unit but two UTF-8 bytes, so 100000 units must give 200000 bytes.
  std::wstring input(100000, L'\u00e9');
  std::string expected;
  for (int i = 0; i < 100000; i++) {
    expected += "\xc3\xa9";
  }
  EXPECT_EQ(Utf16ToUtf8(input.c_str()), expected);
}

}  // namespace
