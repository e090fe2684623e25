#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex.h"
#include "message_text.h"

namespace orvane_engine {
namespace {

std::string Describe(const std::vector<uint8_t>& bytes) {
  return DescribeMessage(bytes.data(), bytes.size());
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ParseHexOrDash(hex, &bytes)) << hex;
  return bytes;
}

std::string Repeat(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// A string value (type 7) of `text`, with a one-byte or three-byte size.
std::vector<uint8_t> StringMessage(const std::string& text) {
  std::vector<uint8_t> bytes = {0x07};
  if (text.size() < 254) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
  } else {
    bytes.push_back(0xfe);
    bytes.push_back(static_cast<uint8_t>(text.size() & 0xff));
    bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

TEST(MessageTextTest, DescribesStandardAndCustomValues) {
  struct Case {
    const char* hex;
    const char* text;
  };
  const Case cases[] = {
      {"-", "(empty)"},
      {"00", "null"},
      {"01", "true"},
      {"02", "false"},
      {"03ffffffff", "-1"},
      {"040000000001000000", "4294967296"},
      {"0600000000000000000000000000f03f", "1"},
      {"07026162", "\"ab\""},
      {"0700", "\"\""},
      {"0706c3a9220a5c09", "\"\xc3\xa9\\\"\\n\\\\\\t\""},  // UTF-8 kept, others escaped
      {"070101", "\"\\x01\""},
      {"0803000fff", "bytes 000fff"},
      {"0800", "bytes -"},
      {"0902000001000000feffffff", "[1, -2]"},
      {"0e0200000000c03f000020c0", "[1.5, -2.5]"},
      {"0c0303010000000701610c00", "[1, \"a\", []]"},
      {"0d02070161010701620d00", "{\"a\": true, \"b\": {}}"},
      // Custom values: the type byte, then the one value after it, at any depth.
      {"810c0207016100", "#129[\"a\", null]"},
      {"0c01820c0207016e810c0100", "[#130[\"n\", #129[null]]]"},
      {"820d00", "#130{}"},
      {"810307000000", "#129(7)"},
      {"ff070178", "#255(\"x\")"},
      {"8181810c00", "#129(#129(#129[]))"},
      {"0d01810c00820c00", "{#129[]: #130[]}"},
      // Undecodable: hex and the size.
      {"81", "81 (1 bytes)"},                      // custom type without its value
      {"810c02070161", "810c02070161 (6 bytes)"},  // custom content cut short
      {"0000", "0000 (2 bytes)"},                  // bytes after the value
      {"0f", "0f (1 bytes)"},                      // unknown standard type
      {"050130", "050130 (3 bytes)"},              // legacy large integer
      {"0705616263", "0705616263 (5 bytes)"},      // string longer than the message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Describe(Bytes(c.hex)), c.text);
  }
}

// The cuts keep a line readable: one long string is shortened inside its quotes, a long value
// ends in "..." after 240 bytes, and no cut splits a UTF-8 character.
TEST(MessageTextTest, CutsLongValuesReadably) {
  // A 300-byte string shows its first 64 bytes.
  EXPECT_EQ(Describe(StringMessage(std::string(300, 'a'))), "\"" + std::string(64, 'a') + "...\"");

  // Two-byte characters after one ASCII byte: byte 64 is in the middle of one, so 63 are shown.
  EXPECT_EQ(Describe(StringMessage("a" + Repeat("\xc3\xa9", 40))),
            "\"a" + Repeat("\xc3\xa9", 31) + "...\"");

  // The string after a long one still shows.
  std::vector<uint8_t> pair = {0x0c, 0x02};
  for (const std::string& text : {std::string(100, 'x'), std::string("next")}) {
    const std::vector<uint8_t> string = StringMessage(text);
    pair.insert(pair.end(), string.begin(), string.end());
  }
  EXPECT_EQ(Describe(pair), "[\"" + std::string(64, 'x') + "...\", \"next\"]");

  // A list of 2000 custom values: cut after at most 240 bytes. Byte 240 is inside the second
  // euro sign of the 13th value, so the cut comes before that sign.
  const std::string euro = "\xe2\x82\xac";
  std::vector<uint8_t> list = {0x0c, 0xfe, 0xd0, 0x07};  // 2000 elements
  for (int i = 0; i < 2000; ++i) {
    const std::vector<uint8_t> string = StringMessage(Repeat(euro, 3));
    list.push_back(0x81);
    list.insert(list.end(), string.begin(), string.end());
  }
  EXPECT_EQ(Describe(list),
            "[" + Repeat("#129(\"" + Repeat(euro, 3) + "\"), ", 12) + "#129(\"" + euro + "...");

  // A long byte list shows 16 bytes and the size; an undecodable message 48 bytes and the size.
  std::vector<uint8_t> byte_list = {0x08, 0x28};
  byte_list.insert(byte_list.end(), 40, 0xab);
  EXPECT_EQ(Describe(byte_list), "bytes " + Repeat("ab", 16) + "... (40 bytes)");
  EXPECT_EQ(Describe(std::vector<uint8_t>(100, 0x0f)), Repeat("0f", 48) + "... (100 bytes)");
}

}  // namespace
}  // namespace orvane_engine
