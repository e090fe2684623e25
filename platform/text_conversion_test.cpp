#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cairn {
namespace {

std::string Hex(const std::u16string& text) {
  std::string hex;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

std::string Hex(const std::string& text) {
  std::string hex;
  char byte[4];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02X ", c);
    hex += byte;
  }
  return hex;
}

TEST(TextConversionTest, RoundTripsWellFormedText) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"cairn-heartbeat", "cairn-heartbeat"},
      {u"C:\\Users\\u\\AppData\\Local/x", "C:\\Users\\u\\AppData\\Local/x"},
      {u"d\u00E9j\u00E0", "d\xC3\xA9j\xC3\xA0"},
      {u"\u65E5\u672C\u20AC", "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC"},
      {u"\U0001F600x\U0010FFFF", "\xF0\x9F\x98\x80x\xF4\x8F\xBF\xBF"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      // The smallest and largest of each length, and the neighbours of the surrogates.
      {u"\u0800\uD7FF\uE000", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    std::string error = "untouched";
    EXPECT_EQ(Hex(NativeToUtf8(c.utf16, &error)), Hex(c.utf8));
    EXPECT_EQ(Hex(Utf8ToNative(c.utf8, &error)), Hex(c.utf16));
    EXPECT_EQ(error, "untouched");
  }
}

TEST(TextConversionTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"a\xDC00"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {u"\xD83D"
       u"x",
       "\xEF\xBF\xBDx"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf16));
    std::string error;
    EXPECT_EQ(Hex(NativeToUtf8(c.utf16, &error)), Hex(c.utf8));
    EXPECT_EQ(error, "");
  }
}

TEST(TextConversionTest, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xFF", u"\xFFFD"},
      {"a\x80"
       "b",
       u"a\xFFFD"
       u"b"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},
      {"\xF8\x88\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"\xC3(", u"\xFFFD("},
      {"\xE6\x97", u"\xFFFD"},
      {"\xE6\x97x", u"\xFFFDx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    std::string error;
    EXPECT_EQ(Hex(Utf8ToNative(c.utf8, &error)), Hex(c.utf16));
    EXPECT_EQ(error, "");
  }
}

// Overlong, surrogate and out-of-range forms of three- and four-byte sequences decode to
// replacement characters only: no part of them gives a character (E0 80 AF is not '/'). How
// many is left open: the converter under Wine replaces the lead byte together with the first
// trailing byte, the posix converter each byte on its own.
TEST(TextConversionTest, ForbiddenFormsDecodeToReplacementCharactersOnly) {
  const char* const cases[] = {
      "\xE0\x80\xAF",      // overlong '/'
      "\xE0\x9F\xBF",      // overlong, the largest
      "\xED\xA0\x80",      // surrogate, the lowest
      "\xED\xBF\xBF",      // surrogate, the highest
      "\xF0\x80\x80\xAF",  // overlong '/'
      "\xF0\x8F\xBF\xBF",  // overlong, the largest
      "\xF4\x90\x80\x80",  // above U+10FFFF
  };
  for (const char* form : cases) {
    SCOPED_TRACE(Hex(form));
    std::string error;
    const std::u16string text = Utf8ToNative(std::string("a") + form + "z", &error);
    EXPECT_EQ(error, "");
    ASSERT_GE(text.size(), 3u) << Hex(text);
    EXPECT_EQ(text.front(), u'a');
    EXPECT_EQ(text.back(), u'z');
    for (size_t i = 1; i + 1 < text.size(); ++i) EXPECT_EQ(text[i], 0xFFFD) << Hex(text);
  }
}

TEST(TextConversionTest, EmptyInputGivesEmptyTextAndLeavesTheErrorAlone) {
  std::string error = "untouched";
  EXPECT_EQ(NativeToUtf8(u"ignored", 0, &error), "");
  EXPECT_EQ(NativeToUtf8(nullptr, 0, &error), "");
  EXPECT_EQ(Utf8ToNative("", &error), u"");
  EXPECT_EQ(error, "untouched");
}

TEST(TextConversionTest, ExplicitLengthIsHonoured) {
  const std::u16string text = u"abc\U0001F600";
  EXPECT_EQ(NativeToUtf8(text.data(), 2), "ab");
  EXPECT_EQ(NativeToUtf8(text.data(), 4), "abc\xEF\xBF\xBD");  // Cut inside the pair.
}

TEST(TextConversionTest, NegativeLengthIsRefused) {
  // A negative length would make the platform converter read up to a NUL.
  std::string error;
  EXPECT_EQ(NativeToUtf8(u"abc", -1, &error), "");
  EXPECT_EQ(error, "NativeToUtf8 failed with code 87");
}

}  // namespace
}  // namespace cairn
