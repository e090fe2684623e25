#include "flutter/standard_message_codec.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "flutter/byte_streams.h"
#include "flutter/hex_bytes.h"
#include "gtest/gtest.h"

namespace flutter {
namespace {

using testing::Concat;
using testing::HexBytes;
using testing::ToHex;

const StandardMessageCodec& Codec() { return StandardMessageCodec::GetInstance(); }

std::vector<uint8_t> Encode(const EncodableValue& value) { return *Codec().EncodeMessage(value); }

std::vector<uint8_t> Repeat(uint8_t byte, size_t count) {
  return std::vector<uint8_t>(count, byte);
}

// Checks both directions: `value` encodes to exactly `bytes`, and `bytes` decode to `value`.
void ExpectBytes(const EncodableValue& value, const std::vector<uint8_t>& bytes) {
  EXPECT_EQ(ToHex(Encode(value)), ToHex(bytes));
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, value);
}

// A message written by hand and the value it decodes to.
struct DecodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  EncodableValue value;
};

void ExpectDecodes(const DecodeCase& c) {
  SCOPED_TRACE(c.name);
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(c.bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, c.value);
}

TEST(StandardCodecTest, WorkedExamples) {
  struct Case {
    const char* name;
    EncodableValue value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"null", EncodableValue(), HexBytes("00")},
      {"string ab", EncodableValue("ab"), HexBytes("07 02 61 62")},
      {"list [1, a]", EncodableValue(EncodableList{EncodableValue(1), EncodableValue("a")}),
       HexBytes("0c 02 03 01 00 00 00 07 01 61")},
      {"map {k: true}", EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(true)}}),
       HexBytes("0d 01 07 01 6b 01")},
      {"float 1.0", EncodableValue(1.0),
       HexBytes("06 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f")},
      {"300-byte string", EncodableValue(std::string(300, 'x')),
       Concat({HexBytes("07 fe 2c 01"), Repeat('x', 300)})},
      {"false", EncodableValue(false), HexBytes("02")},
      {"int64 -2", EncodableValue(int64_t{-2}), HexBytes("04 fe ff ff ff ff ff ff ff")},
      {"bytes", EncodableValue(std::vector<uint8_t>{1, 2}), HexBytes("08 02 01 02")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBytes(c.value, c.bytes);
  }
}

TEST(StandardCodecTest, SizePrefixBoundaries) {
  struct Case {
    size_t size;
    const char* prefix;
  };
  const Case cases[] = {
      {253, "07 fd"},
      {254, "07 fe fe 00"},
      {255, "07 fe ff 00"},
      {65535, "07 fe ff ff"},
      {65536, "07 ff 00 00 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ExpectBytes(EncodableValue(std::string(c.size, 'z')),
                Concat({HexBytes(c.prefix), Repeat('z', c.size)}));
  }
  // Element counts use the same prefix.
  ExpectBytes(EncodableValue(std::vector<uint8_t>(254, 9)),
              Concat({HexBytes("08 fe fe 00"), Repeat(9, 254)}));
}

// The value sits after a string of `k` bytes inside a two-element list, so its payload starts
// at every offset modulo 8; padding counts from the start of the message.
//   0c 02 07 <k> <k bytes> <type> ...      (type byte at offset 4 + k)
TEST(StandardCodecTest, AlignmentCountsFromMessageStart) {
  // Padding after the type byte of a float64 (offset 5 + k, to a multiple of 8).
  const size_t kFloat64Pad[8] = {3, 2, 1, 0, 7, 6, 5, 4};
  // Padding after the one-byte count of a typed list (offset 6 + k).
  const size_t kAlign8Pad[8] = {2, 1, 0, 7, 6, 5, 4, 3};
  const size_t kAlign4Pad[8] = {2, 1, 0, 3, 2, 1, 0, 3};

  struct Kind {
    const char* name;
    EncodableValue value;
    const char* head;  // Type byte, and the count for lists.
    const size_t* pads;
    const char* payload;
  };
  const Kind kinds[] = {
      {"float64 1.5", EncodableValue(1.5), "06", kFloat64Pad, "00 00 00 00 00 00 f8 3f"},
      {"int32 list [1, -2]", EncodableValue(std::vector<int32_t>{1, -2}), "09 02", kAlign4Pad,
       "01 00 00 00 fe ff ff ff"},
      {"int64 list [1, -2]", EncodableValue(std::vector<int64_t>{1, -2}), "0a 02", kAlign8Pad,
       "01 00 00 00 00 00 00 00 fe ff ff ff ff ff ff ff"},
      {"float64 list [1.5]", EncodableValue(std::vector<double>{1.5}), "0b 01", kAlign8Pad,
       "00 00 00 00 00 00 f8 3f"},
      {"float32 list [1.5, -2]", EncodableValue(std::vector<float>{1.5f, -2.0f}), "0e 02",
       kAlign4Pad, "00 00 c0 3f 00 00 00 c0"},
  };
  for (const Kind& kind : kinds) {
    for (size_t k = 0; k < 8; ++k) {
      SCOPED_TRACE(std::string(kind.name) + " after " + std::to_string(k) + " bytes");
      EncodableValue message(EncodableList{EncodableValue(std::string(k, 'a')), kind.value});
      std::vector<uint8_t> bytes = Concat({HexBytes("0c 02 07"),
                                           {static_cast<uint8_t>(k)},
                                           Repeat('a', k),
                                           HexBytes(kind.head),
                                           Repeat(0, kind.pads[k]),
                                           HexBytes(kind.payload)});
      ExpectBytes(message, bytes);
    }
  }
}

// Lists and maps write their plain elements on a path of their own (a cursor over room made in
// advance, short strings copied inline, a container or a long string in between, the room
// running out halfway): the bytes are those of each element written alone.
TEST(StandardCodecTest, PlainValuesInsideContainersTakeTheirOwnBytes) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  EncodableList list;
  std::vector<uint8_t> list_bytes;
  auto add = [&](EncodableValue value, const std::vector<uint8_t>& bytes) {
    list.push_back(std::move(value));
    list_bytes.insert(list_bytes.end(), bytes.begin(), bytes.end());
  };
  // Every length the inline copy tells apart (up to 32 and one past), with text that shows a
  // byte out of place.
  for (size_t size = 0; size <= 34; ++size) {
    add(EncodableValue(letters.substr(0, size)),
        Concat({{0x07, static_cast<uint8_t>(size)},
                std::vector<uint8_t>(letters.begin(), letters.begin() + size)}));
  }
  add(EncodableValue(), HexBytes("00"));
  add(EncodableValue(true), HexBytes("01"));
  add(EncodableValue(false), HexBytes("02"));
  add(EncodableValue(-2), HexBytes("03 fe ff ff ff"));
  add(EncodableValue(int64_t{1} << 40), HexBytes("04 00 00 00 00 00 01 00 00"));
  add(EncodableValue("a"), HexBytes("07 01 61"));
  // The message so far: 2 + 35 * 2 + 595 + 3 + 5 + 9 + 3 = 687 bytes, so the payload of a
  // float after its type byte starts at 688 without padding; after one more byte, with 6.
  add(EncodableValue(1.5), HexBytes("06 00 00 00 00 00 00 f8 3f"));
  add(EncodableValue(), HexBytes("00"));
  add(EncodableValue(1.5),
      Concat({HexBytes("06"), Repeat(0, 6), HexBytes("00 00 00 00 00 00 f8 3f")}));
  add(EncodableValue(std::string(253, 'y')), Concat({HexBytes("07 fd"), Repeat('y', 253)}));
  add(EncodableValue(std::string(254, 'z')), Concat({HexBytes("07 fe fe 00"), Repeat('z', 254)}));
  add(EncodableValue(EncodableList{EncodableValue("in")}), HexBytes("0c 01 07 02 69 6e"));
  add(EncodableValue(std::vector<uint8_t>{5}), HexBytes("08 01 05"));
  add(EncodableValue("after"), HexBytes("07 05 61 66 74 65 72"));
  ASSERT_LT(list.size(), 254u);
  ExpectBytes(EncodableValue(list),
              Concat({{0x0c, static_cast<uint8_t>(list.size())}, list_bytes}));

  // A map's entries, far more than the room it makes at first and than the writer's own room:
  // the message moves into the vector, and the vector grows, in the middle of the entries.
  // Each key, then its value.
  const size_t count = ByteStreamWriter::kInlineSize / 8;  // 17 bytes each: over twice the room
  ASSERT_LE(count, 0xFFFFu);
  EncodableMap map;
  std::vector<uint8_t> map_bytes = {0x0d, 0xfe, static_cast<uint8_t>(count),
                                    static_cast<uint8_t>(count >> 8)};
  for (size_t i = 0; i < count; ++i) {
    std::string key = "k" + std::to_string(10000 + i);  // In the map's order.
    map.emplace(EncodableValue(key), EncodableValue(int64_t(i)));
    map_bytes.insert(map_bytes.end(), {0x07, static_cast<uint8_t>(key.size())});
    map_bytes.insert(map_bytes.end(), key.begin(), key.end());
    map_bytes.insert(map_bytes.end(), {0x04, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                       0, 0, 0, 0, 0, 0});
  }
  ASSERT_GT(map_bytes.size(), 2 * ByteStreamWriter::kInlineSize);
  ExpectBytes(EncodableValue(map), map_bytes);
}

// A message of up to ByteStreamWriter::kInlineSize bytes is written inside the writer and
// copied out when it is done; a longer one moves into the vector on the way. Either way the
// vector holds exactly the message.
TEST(StandardCodecTest, MessagesAroundTheWritersOwnRoom) {
  const size_t room = ByteStreamWriter::kInlineSize;
  for (size_t size : {room - 1, room, room + 1, 2 * room + 1}) {
    SCOPED_TRACE(size);
    std::string text(size - 4, '\0');  // After the type byte and a 3-byte size.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    ExpectBytes(EncodableValue(text),
                Concat({{0x07, 0xfe, static_cast<uint8_t>(text.size()),
                         static_cast<uint8_t>(text.size() >> 8)},
                        std::vector<uint8_t>(text.begin(), text.end())}));
  }
}

TEST(StandardCodecTest, PaddingContentIsIgnoredWhenRead) {
  std::unique_ptr<EncodableValue> value =
      Codec().DecodeMessage(HexBytes("06 11 22 33 44 55 66 77 00 00 00 00 00 00 f0 3f"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, EncodableValue(1.0));
}

TEST(StandardCodecTest, EmptyMessageIsNoValueAndDiffersFromNull) {
  EXPECT_EQ(Codec().DecodeMessage(nullptr, 0), nullptr);
  std::unique_ptr<EncodableValue> null_value = Codec().DecodeMessage(HexBytes("00"));
  ASSERT_NE(null_value, nullptr);
  EXPECT_TRUE(null_value->IsNull());
}

TEST(StandardCodecTest, RoundTripsEveryKind) {
  EncodableMap map = {
      {EncodableValue("name"), EncodableValue("x")},
      {EncodableValue(int32_t{3}), EncodableValue(EncodableList{EncodableValue()})},
      {EncodableValue(EncodableList{EncodableValue(true)}), EncodableValue(2.5)},
  };
  EncodableValue everything(EncodableList{
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(std::numeric_limits<int32_t>::min()),
      EncodableValue(std::numeric_limits<int64_t>::max()),
      EncodableValue(-0.0),
      EncodableValue(std::numeric_limits<double>::infinity()),
      EncodableValue(""),
      EncodableValue(std::string("nul\0inside", 10)),
      EncodableValue("\xc3\xa9t\xc3\xa9"),
      EncodableValue(std::vector<uint8_t>{}),
      EncodableValue(std::vector<uint8_t>{0, 255}),
      EncodableValue(std::vector<int32_t>{}),
      EncodableValue(std::vector<int32_t>{-1, 1}),
      EncodableValue(std::vector<int64_t>{std::numeric_limits<int64_t>::min()}),
      EncodableValue(std::vector<double>{0.1, -3}),
      EncodableValue(std::vector<float>{0.25f}),
      EncodableValue(EncodableList{}),
      EncodableValue(EncodableMap{}),
      EncodableValue(map),
      EncodableValue(std::string(70000, 'q')),
  });
  std::vector<uint8_t> bytes = Encode(everything);
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, everything);
  EXPECT_TRUE(std::signbit(std::get<double>(std::get<EncodableList>(*decoded)[5])));
  EXPECT_EQ(Encode(*decoded), bytes);
}

// The smallest valid containers: each fills the message exactly, so the count check meets
// its bound with nothing to spare (a list element takes at least one byte, a map entry two, a
// typed list element its size). One byte less is refused.
TEST(StandardCodecTest, ContainersFillingTheMessageExactly) {
  const DecodeCase cases[] = {
      {"list of 2 nulls", HexBytes("0c 02 00 00"),
       EncodableValue(EncodableList{EncodableValue(), EncodableValue()})},
      {"list of 3 one-byte values", HexBytes("0c 03 00 01 02"),
       EncodableValue(EncodableList{EncodableValue(), EncodableValue(true), EncodableValue(false)})},
      {"map null to null", HexBytes("0d 01 00 00"),
       EncodableValue(EncodableMap{{EncodableValue(), EncodableValue()}})},
      {"map null to null, false to true", HexBytes("0d 02 00 00 02 01"),
       EncodableValue(EncodableMap{{EncodableValue(), EncodableValue()},
                                   {EncodableValue(false), EncodableValue(true)}})},
      {"map of 3 two-byte entries", HexBytes("0d 03 00 00 01 02 02 01"),
       EncodableValue(EncodableMap{{EncodableValue(), EncodableValue()},
                                   {EncodableValue(true), EncodableValue(false)},
                                   {EncodableValue(false), EncodableValue(true)}})},
      {"bytes", HexBytes("08 02 07 09"), EncodableValue(std::vector<uint8_t>{7, 9})},
      {"int32 list", HexBytes("09 02 00 00 01 00 00 00 02 00 00 00"),
       EncodableValue(std::vector<int32_t>{1, 2})},
      {"float32 list", HexBytes("0e 01 00 00 00 00 c0 3f"),
       EncodableValue(std::vector<float>{1.5f})},
  };
  for (const DecodeCase& c : cases) {
    ExpectDecodes(c);
    std::vector<uint8_t> short_by_one(c.bytes.begin(), c.bytes.end() - 1);
    EXPECT_EQ(Codec().DecodeMessage(short_by_one), nullptr) << c.name;
  }
}

TEST(StandardCodecTest, RepeatedMapKeyKeepsLastValue) {
  std::unique_ptr<EncodableValue> value =
      Codec().DecodeMessage(HexBytes("0d 02 07 01 6b 03 01 00 00 00 07 01 6b 03 02 00 00 00"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(2)}}));

  // Keys out of order, an earlier key repeated, and a repeated key whose values are lists: the
  // last list replaces the first, it is not added to it.
  const DecodeCase cases[] = {
      {"b, a, b", HexBytes("0d 03 07 01 62 01 07 01 61 02 07 01 62 00"),
       EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(false)},
                                   {EncodableValue("b"), EncodableValue()}})},
      {"k: [true], k: [false, null]", HexBytes("0d 02 07 01 6b 0c 01 01 07 01 6b 0c 02 02 00"),
       EncodableValue(EncodableMap{
           {EncodableValue("k"), EncodableValue(EncodableList{EncodableValue(false), EncodableValue()})}})},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

std::vector<uint8_t> NestedLists(size_t depth) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < depth; ++i) {
    bytes.push_back(0x0c);
    bytes.push_back(0x01);
  }
  bytes.push_back(0x00);
  return bytes;
}

TEST(StandardCodecTest, NestingIsBounded) {
  // The innermost null counts as one level: 127 lists around it reach the limit of 128.
  EXPECT_NE(Codec().DecodeMessage(NestedLists(ByteStreamReader::kMaxDepth - 1)), nullptr);
  EXPECT_EQ(Codec().DecodeMessage(NestedLists(ByteStreamReader::kMaxDepth)), nullptr);
  EXPECT_EQ(Codec().DecodeMessage(NestedLists(1000000)), nullptr);
}

// The bound is on depth, not on the number of containers: each value leaves its level when it
// ends, so containers side by side (and a deep one after many flat ones) decode.
TEST(StandardCodecTest, NestingCountsOnlyEnclosingContainers) {
  const size_t kSideBySide = 200;
  std::vector<uint8_t> empty_lists = HexBytes("0c c8");
  for (size_t i = 0; i < kSideBySide; ++i) empty_lists.insert(empty_lists.end(), {0x0c, 0x00});
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(empty_lists);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, EncodableValue(EncodableList(kSideBySide, EncodableValue(EncodableList{}))));

  // 200 empty maps, then the deepest value allowed, in one list: the list is one level, so 126
  // lists and their null inside it reach the limit; one list more is refused.
  for (size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> bytes = HexBytes("0c c9");
    for (size_t i = 0; i < kSideBySide; ++i) bytes.insert(bytes.end(), {0x0d, 0x00});
    std::vector<uint8_t> deep = NestedLists(ByteStreamReader::kMaxDepth - 2 + extra);
    bytes.insert(bytes.end(), deep.begin(), deep.end());
    EXPECT_EQ(Codec().DecodeMessage(bytes) != nullptr, extra == 0);
  }
}

TEST(StandardCodecTest, RefusesMalformedMessages) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated int32", HexBytes("03 01 00")},
      {"truncated int64", HexBytes("04 01 00 00 00 00 00 00")},
      {"truncated float64 padding", HexBytes("06 00 00")},
      {"truncated string", HexBytes("07 05 61 62")},
      {"truncated size", HexBytes("07 fe 01")},
      {"missing type byte of element", HexBytes("0c 02 00")},
      {"map without value", HexBytes("0d 01 00")},
      {"string size beyond message", HexBytes("07 ff ff ff ff ff 61")},
      {"bytes size beyond message", HexBytes("08 ff 00 00 00 80 00")},
      {"list count beyond message", HexBytes("0c ff ff ff ff ff 00 00")},
      {"map count beyond message", HexBytes("0d ff ff ff ff 7f 00 00")},
      {"int32 list beyond message", HexBytes("09 ff ff ff ff 3f 00 00 00 00 00")},
      {"int64 list beyond message", HexBytes("0a 02 00 00 00 00 00 00 01 00 00 00 00 00 00 00")},
      {"float64 list beyond message", HexBytes("0b ff ff ff ff ff 00 00 00")},
      {"float32 list beyond message", HexBytes("0e 03 00 00 00 00 00 00 00 00 00 00 00 00")},
      {"trailing byte", HexBytes("00 00")},
      {"trailing bytes after list", HexBytes("0c 01 01 02")},
      {"legacy large integer", HexBytes("05 02 31 32")},
      {"unknown type 15", HexBytes("0f")},
      {"unknown type 127", HexBytes("7f")},
      {"custom type without serializer", HexBytes("81 0c 00")},
      {"type 255", HexBytes("ff")},
      {"unknown type inside map", HexBytes("0d 01 07 01 6b 10")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Codec().DecodeMessage(c.bytes), nullptr);
  }
}

// A serializer subclass with one custom type, as an application would write one.
struct Point {
  int32_t x;
  int32_t y;
};

class PointSerializer : public StandardCodecSerializer {
 public:
  static constexpr uint8_t kPointType = 200;

  void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const override {
    if (const auto* custom = std::get_if<CustomEncodableValue>(&value)) {
      if (const Point* point = custom->TryGet<Point>()) {
        stream->WriteByte(kPointType);
        WriteValue(EncodableValue(std::vector<int32_t>{point->x, point->y}), stream);
        return;
      }
    }
    StandardCodecSerializer::WriteValue(value, stream);
  }

 protected:
  EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const override {
    if (type != kPointType) return StandardCodecSerializer::ReadValueOfType(type, stream);
    EncodableValue content = ReadValue(stream);
    const auto* pair = std::get_if<std::vector<int32_t>>(&content);
    if (pair == nullptr || pair->size() != 2) {
      stream->SetError();
      return EncodableValue();
    }
    return EncodableValue(CustomEncodableValue(Point{(*pair)[0], (*pair)[1]}));
  }
};

TEST(StandardCodecTest, SerializerSubclassAddsCustomTypesAtAnyDepth) {
  static const PointSerializer serializer;
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance(&serializer);
  EXPECT_EQ(&codec, &StandardMessageCodec::GetInstance(&serializer));
  EXPECT_NE(&codec, &Codec());

  EncodableValue point(CustomEncodableValue(Point{3, -4}));
  EncodableValue message(
      EncodableList{point, EncodableValue(EncodableMap{{EncodableValue("p"), point}})});
  std::vector<uint8_t> bytes = *codec.EncodeMessage(message);
  // A point: c8, then the int32 list [3, -4] (09 02, padding to 4, the two numbers).
  EXPECT_EQ(ToHex(bytes), ToHex(HexBytes("0c 02 c8 09 02 00 00 00 03 00 00 00 fc ff ff ff"
                                         " 0d 01 07 01 70 c8 09 02 03 00 00 00 fc ff ff ff")));

  std::unique_ptr<EncodableValue> decoded = codec.DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  const auto& list = std::get<EncodableList>(*decoded);
  const Point* first = std::get<CustomEncodableValue>(list[0]).TryGet<Point>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->y, -4);
  const auto& map = std::get<EncodableMap>(list[1]);
  const Point* nested = std::get<CustomEncodableValue>(map.at(EncodableValue("p"))).TryGet<Point>();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->x, 3);

  // The subclass refuses bad content of its own type; the base refuses its type byte.
  EXPECT_EQ(codec.DecodeMessage(HexBytes("c8 00")), nullptr);
  EXPECT_EQ(Codec().DecodeMessage(HexBytes("c8 09 00")), nullptr);
  // The base serializer writes a custom value it does not know as null.
  EXPECT_EQ(ToHex(Encode(message)), ToHex(HexBytes("0c 02 00 0d 01 07 01 70 00")));
}

}  // namespace
}  // namespace flutter
