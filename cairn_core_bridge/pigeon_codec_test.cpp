/*
 * Checks the bytes of the two record types in both directions, using the codec that the host APIs
 * hand out. Expected bytes are either put together from hand-written hex and kAbsentOptions, or
 * derived from what the plain standard codec writes for the same content. Encode() turns a value
 * into bytes, and Held() gets the typed record out of a decoded value. A message that does not
 * decode comes back as a null pointer, so the tests that look inside a decoded value first assert
 * that it is not null.
 */
#include "cairn_core_bridge/pigeon_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cairn_core_bridge/host_api.h"
#include "cairn_core_bridge/messages.h"
#include "flutter/hex_bytes.h"
#include "gtest/gtest.h"

namespace cairn_core_windows {
namespace {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::testing::Concat;
using flutter::testing::HexBytes;
using flutter::testing::StringBytes;
using flutter::testing::ToHex;

// Options ("k", "i", "s", "p") with every optional field absent, written by hand:
// 129, then a list of 14: four strings and ten nulls.
const std::vector<uint8_t> kAbsentOptions =
    HexBytes("81 0c 0e 07 01 6b 07 01 69 07 01 73 07 01 70 00 00 00 00 00 00 00 00 00 00");

// Taking the codec from the host API, instead of building one around the serializer, means the
// byte checks below would also notice the API using a different serializer.
const flutter::StandardMessageCodec& Codec() { return CairnCoreHostApi::GetCodec(); }

// The bytes are copied out before the temporary result that owns them is destroyed.
std::vector<uint8_t> Encode(const EncodableValue& value) { return *Codec().EncodeMessage(value); }

// Gives null both when the value is not a custom value and when it holds another class. The
// pointer leads into the value itself, so the value must outlive it.
template <typename T>
const T* Held(const EncodableValue& value) {
  const auto* custom = std::get_if<CustomEncodableValue>(&value);
  return custom ? custom->TryGet<T>() : nullptr;
}

TEST(PigeonCodecTest, OneCodecForTheSerializer) {
  // Addresses are compared, not contents: asking twice for the codec of the same serializer must
  // give the same object, and both host APIs must share it.
  EXPECT_EQ(&Codec(), &flutter::StandardMessageCodec::GetInstance(
                          &PigeonInternalCodecSerializer::GetInstance()));
  EXPECT_EQ(&Codec(), &CairnAppHostApi::GetCodec());
}

TEST(PigeonCodecTest, AbsentOptionalFieldsAreNullsBothWays) {
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(kAbsentOptions);
  ASSERT_NE(decoded, nullptr);
  const CoreCairnOptions* options = Held<CoreCairnOptions>(*decoded);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->messaging_sender_id(), "s");
  EXPECT_EQ(options->database_url(), nullptr);
  EXPECT_EQ(options->extra_option_13(), nullptr);
  // Writing the decoded record again must give the ten null bytes back, which shows that absent
  // fields did not turn into empty strings on the way.
  EXPECT_EQ(ToHex(Encode(*decoded)), ToHex(kAbsentOptions));
}

TEST(PigeonCodecTest, EmptyOptionalFieldIsAnEmptyString) {
  CoreCairnOptions options("k", "i", "s", "p");
  options.set_tracking_id("");
  std::vector<uint8_t> expected = kAbsentOptions;
  // Position 8 (tracking_id): the ninth field; the nulls start at byte 15.
  expected.erase(expected.begin() + 15 + 4);
  // Byte 19, a null, becomes 07 00, a string of size zero, so the message grows from 25 to 26
  // bytes. An empty field and an absent one thus stay distinct on the wire.
  expected.insert(expected.begin() + 15 + 4, {0x07, 0x00});
  EXPECT_EQ(ToHex(Encode(EncodableValue(CustomEncodableValue(options)))), ToHex(expected));
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(expected);
  ASSERT_NE(decoded, nullptr);
  ASSERT_NE(Held<CoreCairnOptions>(*decoded)->tracking_id(), nullptr);
  EXPECT_EQ(*Held<CoreCairnOptions>(*decoded)->tracking_id(), "");
}

// The records write their strings themselves; the size prefix must be the standard one on
// each side of every boundary. Expected: the type byte, then the standard bytes of the field
// list.
TEST(PigeonCodecTest, RecordStringsTakeTheStandardSizePrefix) {
  // Without an argument this is the plain standard codec, which knows neither record, so the
  // expected bytes do not come from the code under test.
  const flutter::StandardMessageCodec& standard = flutter::StandardMessageCodec::GetInstance();
  // A size below 254 takes one byte, 254 to 65535 takes the marker 254 and two bytes, and larger
  // sizes take the marker 255 and four bytes. 255 is included because it would fit in one byte but
  // must not be written so. In the record writer, 253 is also the last size on the one-step path;
  // from 254 on, fields go through the stream.
  for (size_t size : {size_t{253}, size_t{254}, size_t{255}, size_t{65535}, size_t{65536}}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'x');
    CoreCairnOptions options(text, "i", "s", "p");
    // The same text fills a required and an optional field, since the two are stored differently
    // in the record.
    options.set_database_url(text);
    // The standard bytes of the field list already start with the list type and the count, so only
    // the record's type byte goes in front.
    const std::vector<uint8_t> expected_options =
        Concat({HexBytes("81"), *standard.EncodeMessage(EncodableValue(options.ToEncodableList()))});
    EXPECT_EQ(Encode(EncodableValue(CustomEncodableValue(options))), expected_options);

    CoreInitializeResponse response(text, options, EncodableMap{});
    const std::vector<uint8_t> name = *standard.EncodeMessage(EncodableValue(text));
    // The long name alone is enough to send the response down the stream path. The last three
    // bytes are the null flag and the empty map: its type, then size 0.
    EXPECT_EQ(Encode(EncodableValue(CustomEncodableValue(response))),
              Concat({HexBytes("82 0c 04"), name, expected_options, HexBytes("00 0d 00")}));
  }
}

// The response writes its map of extra values itself; its size prefix too must be the standard
// one on each side of every boundary, and the map must decode back whole.
TEST(PigeonCodecTest, ResponseMapsTakeTheStandardSizePrefix) {
  const flutter::StandardMessageCodec& standard = flutter::StandardMessageCodec::GetInstance();
  // A map with entries is written through the stream however short the texts are; the one-step
  // path handles only an empty map. From 254 entries on, the size no longer fits in one byte.
  for (int64_t size : {int64_t{253}, int64_t{254}, int64_t{255}, int64_t{65536}}) {
    SCOPED_TRACE(size);
    EncodableMap map;
    // The keys are distinct, so the map ends up with exactly `size` entries.
    for (int64_t key = 0; key < size; ++key) map[EncodableValue(key)] = EncodableValue(true);
    CoreInitializeResponse response("a", CoreCairnOptions("k", "i", "s", "p"), map);
    const std::vector<uint8_t> bytes = Encode(EncodableValue(CustomEncodableValue(response)));
    // The standard bytes of the map include its own type byte, so they directly follow the null
    // flag.
    EXPECT_EQ(bytes, Concat({HexBytes("82 0c 04"), StringBytes("a"), kAbsentOptions,
                             HexBytes("00"), *standard.EncodeMessage(EncodableValue(map))}));
    std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(Held<CoreInitializeResponse>(*decoded)->extra_values(), map);
  }
}

TEST(PigeonCodecTest, ResponseWithoutFlagOrExtraValues) {
  // Short texts and an empty map put this on the one-step path, whose size is summed before
  // writing: 3 for the head, 3 for the name, 25 for the options, 1 for the flag and 2 for the map,
  // 34 bytes in all. A wrong sum would leave the message with too many or too few bytes.
  CoreInitializeResponse response("a", CoreCairnOptions("k", "i", "s", "p"), EncodableMap{});
  // [name, type-129 options, null, empty map]
  std::vector<uint8_t> expected =
      Concat({HexBytes("82 0c 04"), StringBytes("a"), kAbsentOptions, HexBytes("00 0d 00")});
  EXPECT_EQ(ToHex(Encode(EncodableValue(CustomEncodableValue(response)))), ToHex(expected));
}

// The flag byte is 02 for false and 00 for absent. Reading 02 as absent would show twice: in the
// null getter, and in a 00 when the value is written again.
TEST(PigeonCodecTest, FlagFalseStaysFalse) {
  std::vector<uint8_t> bytes =
      Concat({HexBytes("82 0c 04"), StringBytes("a"), kAbsentOptions, HexBytes("02 0d 00")});
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  const CoreInitializeResponse* response = Held<CoreInitializeResponse>(*decoded);
  ASSERT_NE(response, nullptr);
  ASSERT_NE(response->optional_flag(), nullptr);
  EXPECT_FALSE(*response->optional_flag());
  EXPECT_EQ(ToHex(Encode(*decoded)), ToHex(bytes));
}

TEST(PigeonCodecTest, CustomValuesRoundTripInsideListsAndMaps) {
  // An empty required field here and an empty optional one below must both survive the trip as
  // empty strings.
  CoreCairnOptions options("key", "id", "", "project");
  options.set_database_url("https://db");
  options.set_extra_option_11("");
  const bool flag = true;
  // An options record among the extra values makes the reader go from the response through the
  // general value reader and back into the record code.
  CoreInitializeResponse response(
      "app", options, &flag,
      EncodableMap{{EncodableValue("n"), EncodableValue(int64_t{5})},
                   {EncodableValue(1), EncodableValue(CustomEncodableValue(options))}});
  // The records stand directly in a list, as a map value and in a nested list, so the containers'
  // own reading and writing must reach the record code at any of these depths.
  EncodableValue message(EncodableList{
      EncodableValue(CustomEncodableValue(response)),
      EncodableValue(
          EncodableMap{{EncodableValue("opts"), EncodableValue(CustomEncodableValue(options))}}),
      EncodableValue(EncodableList{EncodableValue(CustomEncodableValue(response))}),
  });
  std::vector<uint8_t> bytes = Encode(message);
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(ToHex(Encode(*decoded)), ToHex(bytes));

  // Equal bytes do not prove that the right classes were made, so the decoded value is also taken
  // apart by type.
  const EncodableList& list = std::get<EncodableList>(*decoded);
  const CoreInitializeResponse* first = Held<CoreInitializeResponse>(list[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "app");
  EXPECT_EQ(first->options(), options);
  ASSERT_NE(first->optional_flag(), nullptr);
  EXPECT_TRUE(*first->optional_flag());
  // The key must have the integer type it was inserted with: EncodableValue(1) holds an int, which
  // differs from an int64_t of the same value.
  const CoreCairnOptions* in_extra =
      Held<CoreCairnOptions>(first->extra_values().at(EncodableValue(1)));
  ASSERT_NE(in_extra, nullptr);
  EXPECT_EQ(*in_extra, options);
  const auto& map = std::get<EncodableMap>(list[1]);
  EXPECT_EQ(*Held<CoreCairnOptions>(map.at(EncodableValue("opts"))), options);
  const auto& nested = std::get<EncodableList>(list[2]);
  EXPECT_EQ(Held<CoreInitializeResponse>(nested[0])->options(), options);
}

TEST(PigeonCodecTest, UnknownCustomClassIsWrittenAsNull) {
  // A custom value of another class matches neither record in WriteValue() and falls through to
  // the standard serializer, which writes the single null byte.
  EXPECT_EQ(ToHex(Encode(EncodableValue(CustomEncodableValue(std::string("x"))))), "00");
}

TEST(PigeonCodecTest, RefusesRecordsThatDoNotFit) {
  // Paired with a head that announces 14 fields, these have the right count and fail only because
  // the first required field is null.
  const std::vector<uint8_t> fourteen_nulls(14, 0);
  const std::vector<uint8_t> options_head = HexBytes("81 0c 0e");
  const std::vector<uint8_t> strings =
      Concat({StringBytes("k"), StringBytes("i"), StringBytes("s"), StringBytes("p")});
  const std::vector<uint8_t> ten_nulls(10, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The bytes are chosen to fail at different steps. The list of 13 is complete, so it is its
  // count that is refused. The truncated list announces 14 fields and has exactly 14 bytes left,
  // 12 of strings and 2 nulls, which passes the check of count against remaining bytes; it fails
  // only when the seventh field is read.
  const Case cases[] = {
      {"129 holding a string", HexBytes("81 07 01 61")},
      {"129 holding null", HexBytes("81 00")},
      {"129 with nothing after it", HexBytes("81")},
      {"129 list of 13", Concat({HexBytes("81 0c 0d"), strings, std::vector<uint8_t>(9, 0)})},
      {"129 list of 14 nulls", Concat({options_head, fourteen_nulls})},
      // A required field is a string, never null, wherever it stands.
      {"129 api key null", Concat({options_head, HexBytes("00"), StringBytes("i"),
                                   StringBytes("s"), StringBytes("p"), ten_nulls})},
      {"129 app id null", Concat({options_head, StringBytes("k"), HexBytes("00"),
                                  StringBytes("s"), StringBytes("p"), ten_nulls})},
      {"129 sender id null", Concat({options_head, StringBytes("k"), StringBytes("i"),
                                     HexBytes("00"), StringBytes("p"), ten_nulls})},
      {"129 project id null", Concat({options_head, StringBytes("k"), StringBytes("i"),
                                      StringBytes("s"), HexBytes("00"), ten_nulls})},
      {"130 holding 129 with project id null",
       Concat({HexBytes("82 0c 04"), StringBytes("a"), options_head, StringBytes("k"),
               StringBytes("i"), StringBytes("s"), HexBytes("00"), ten_nulls,
               HexBytes("00 0d 00")})},
      {"129 required integer", Concat({options_head, HexBytes("03 01 00 00 00"), StringBytes("i"),
                                       StringBytes("s"), StringBytes("p"), ten_nulls})},
      {"129 optional bool",
       Concat({options_head, strings, HexBytes("01"), std::vector<uint8_t>(9, 0)})},
      {"129 truncated list", Concat({options_head, strings, HexBytes("00 00")})},
      {"130 holding a map", HexBytes("82 0d 00")},
      {"130 list of 3",
       Concat({HexBytes("82 0c 03"), StringBytes("a"), kAbsentOptions, HexBytes("00")})},
      {"130 options as plain list",
       Concat({HexBytes("82 0c 04"), StringBytes("a"), HexBytes("0c 0e"), strings, ten_nulls,
               HexBytes("00 0d 00")})},
      {"130 options as 130",
       Concat({HexBytes("82 0c 04"), StringBytes("a"), HexBytes("82 0c 04"), StringBytes("b"),
               kAbsentOptions, HexBytes("00 0d 00"), HexBytes("00 0d 00")})},
      {"130 name null", Concat({HexBytes("82 0c 04 00"), kAbsentOptions, HexBytes("00 0d 00")})},
      {"130 flag integer", Concat({HexBytes("82 0c 04"), StringBytes("a"), kAbsentOptions,
                                   HexBytes("03 00 00 00 00 0d 00")})},
      {"130 extra values as list",
       Concat({HexBytes("82 0c 04"), StringBytes("a"), kAbsentOptions, HexBytes("00 0c 00")})},
      {"131", HexBytes("83 0c 00")},
      {"valid 129 then a trailing byte", Concat({kAbsentOptions, HexBytes("00")})},
      {"bad 129 nested in a list", Concat({HexBytes("0c 02 00 81 0c 00")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One bad part refuses the whole message: the bad record nested in a list takes the list with
    // it, and a single byte left over after a valid record is enough.
    EXPECT_EQ(Codec().DecodeMessage(c.bytes), nullptr);
  }
}

TEST(PigeonCodecTest, ExtraElementsAreIgnored) {
  // A 129 list of 15 and a 130 list of 5 decode; the extra element is dropped when written.
  std::vector<uint8_t> options15 = kAbsentOptions;
  // Byte 2 is the field count. Raising it from 14 to 15 makes the 01 appended below, a true, part
  // of the list instead of a trailing byte.
  options15[2] = 0x0f;
  options15.push_back(0x01);
  // The outer record gets a fifth element in the same way: count 05, and a final 01 after the
  // empty map. Extra elements are dropped but still read as values, so they must be well-formed.
  std::vector<uint8_t> bytes =
      Concat({HexBytes("82 0c 05"), StringBytes("a"), options15, HexBytes("00 0d 00 01")});
  std::unique_ptr<EncodableValue> decoded = Codec().DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  // The writer puts down its own field counts, not those it read, so the heads return to 4 and 14.
  EXPECT_EQ(ToHex(Encode(*decoded)), ToHex(Concat({HexBytes("82 0c 04"), StringBytes("a"),
                                                   kAbsentOptions, HexBytes("00 0d 00")})));
}

}  // namespace
}  // namespace cairn_core_windows
