/*
 * Checks the heartbeat file codec from both sides. Some tests serialize a record and parse it
 * back, or look at the raw tables through the generated accessors; others build flatbuffers by
 * hand in shapes the serializer does not produce, such as repeated agents, absent fields or a
 * foreign schema. Damaged and truncated bytes must fail verification and read as an empty record,
 * not as part of one. The small helpers copy bytes into a vector before handing them to the codec.
 */
#include "heartbeat/heartbeat_file_codec.h"

#include <cstdint>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/heartbeat_file_generated.h"

namespace cairn {
namespace heartbeat {
namespace {

// Heap copy, so the bytes are aligned the way file content is.
StoredHeartbeats Parse(const std::string& bytes) {
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return ParseHeartbeatFile(copy.data(), copy.size());
}

bool Verify(const std::string& bytes) {
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return VerifyHeartbeatFile(copy.data(), copy.size());
}

// Copies out the bytes of a builder whose own Finish was already called; the buffer pointer is not
// valid to ask for earlier. The builder is left unchanged, so a test may call this twice on it.
std::string Finish(flatbuffers::FlatBufferBuilder& builder) {
  return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

TEST(HeartbeatFileCodecTest, RecordsRoundTrip) {
  StoredHeartbeats one_agent;
  one_agent.last_date = "2026-12-13";
  one_agent.dates_by_agent["agent/1"] = {"2026-12-12", "2026-12-13"};

  StoredHeartbeats several;
  several.last_date = "2026-01-02";
  several.dates_by_agent["b/2"] = {"2026-01-01"};
  several.dates_by_agent["a/1"] = {"2025-12-31", "2026-01-02"};
  several.dates_by_agent["\xC3\xA9/3"] = {"2026-01-02"};
  // An agent with an empty list must come back as a key with no dates, not disappear.
  several.dates_by_agent["no dates"] = {};

  StoredHeartbeats odd_bytes;
  // The explicit length keeps the bytes after the NUL; the plain constructor would stop at "a".
  // Neither valid UTF-8 nor text without NULs is required of a record.
  odd_bytes.last_date = std::string("a\0b", 3);
  odd_bytes.dates_by_agent[std::string("\xFF\0", 2)] = {std::string(), "\x80"};

  const struct {
    const char* name;
    StoredHeartbeats record;
  } cases[] = {{"empty", StoredHeartbeats()},
               {"one agent", one_agent},
               {"several agents", several},
               {"arbitrary bytes", odd_bytes}};
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const std::string bytes = SerializeHeartbeatFile(test_case.record);
    EXPECT_TRUE(Verify(bytes));
    EXPECT_EQ(Parse(bytes), test_case.record);
  }
}

TEST(HeartbeatFileCodecTest, EmptyRecordWritesPresentEmptyFields) {
  const std::string bytes = SerializeHeartbeatFile(StoredHeartbeats());
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  // Looks at the raw table because parsing would hide the difference: an absent field and a
  // present but empty one both read as empty.
  const fbs::HeartbeatFile* file = fbs::GetHeartbeatFile(copy.data());
  ASSERT_NE(file->last_date(), nullptr);
  EXPECT_EQ(file->last_date()->str(), "");
  ASSERT_NE(file->agents(), nullptr);
  EXPECT_EQ(file->agents()->size(), 0u);
}

TEST(HeartbeatFileCodecTest, AgentsAreWrittenInBytewiseOrder) {
  StoredHeartbeats record;
  record.dates_by_agent["\xC3\xA9"] = {"3"};  // Above every ASCII byte when compared unsigned.
  record.dates_by_agent["b"] = {"2"};
  record.dates_by_agent["a"] = {"1"};
  // Agents differing only after an embedded NUL are two agents.
  const std::string a_nul_y("a\0y", 3);
  const std::string a_nul_x("a\0x", 3);
  record.dates_by_agent[a_nul_y] = {"5"};
  record.dates_by_agent[a_nul_x] = {"4"};
  ASSERT_EQ(record.dates_by_agent.size(), 5u);
  const std::string bytes = SerializeHeartbeatFile(record);
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  std::vector<std::string> agents;
  for (const fbs::AgentDates* element : *fbs::GetHeartbeatFile(copy.data())->agents()) {
    agents.push_back(element->agent()->str());
  }
  // "a" comes first as a prefix of the longer keys, the two with a NUL are decided by their third
  // byte, and both precede "b" because NUL is below it. The agent starting with 0xC3 is last only
  // if bytes compare as unsigned.
  EXPECT_THAT(agents, ::testing::ElementsAre("a", a_nul_x, a_nul_y, "b", "\xC3\xA9"));
  EXPECT_EQ(Parse(bytes), record);
}

TEST(HeartbeatFileCodecTest, DuplicateAgentsMergeInFileOrder) {
  flatbuffers::FlatBufferBuilder builder;
  // The string and the vector are both complete before CreateAgentDates starts its table, since
  // flatbuffers does not allow building one object inside another.
  const auto element = [&builder](const char* agent, const std::vector<std::string>& dates) {
    const auto agent_offset = builder.CreateString(agent);
    return fbs::CreateAgentDates(builder, agent_offset, builder.CreateVectorOfStrings(dates));
  };
  const std::vector<flatbuffers::Offset<fbs::AgentDates>> agents = {
      element("b", {"2026-01-05"}),
      element("a", {"2026-01-01", "2026-01-03"}),
      element("b", {}),
      element("a", {"2026-01-02"}),
  };
  const auto last_date = builder.CreateString("2026-01-05");
  builder.Finish(fbs::CreateHeartbeatFile(builder, last_date, builder.CreateVector(agents)));

  StoredHeartbeats expected;
  expected.last_date = "2026-01-05";
  // The second element gives "a" the 1st and 3rd of January, and the fourth appends the 2nd, so
  // the merged list follows the file and is not sorted. For "b", the later element without dates
  // adds nothing and removes nothing.
  expected.dates_by_agent["a"] = {"2026-01-01", "2026-01-03", "2026-01-02"};
  expected.dates_by_agent["b"] = {"2026-01-05"};
  EXPECT_EQ(Parse(Finish(builder)), expected);
}

TEST(HeartbeatFileCodecTest, AbsentFieldsReadAsEmpty) {
  flatbuffers::FlatBufferBuilder builder;
  const std::vector<flatbuffers::Offset<fbs::AgentDates>> agents = {
      fbs::CreateAgentDates(builder)};  // neither agent nor dates
  // A zero offset makes the builder leave last_date out of the table.
  builder.Finish(fbs::CreateHeartbeatFile(builder, 0, builder.CreateVector(agents)));

  StoredHeartbeats expected;
  // The element without a name still creates an entry, under the empty string, so this record
  // differs from a default one.
  expected.dates_by_agent[""] = {};
  EXPECT_EQ(Parse(Finish(builder)), expected);

  flatbuffers::FlatBufferBuilder bare;
  bare.Finish(fbs::CreateHeartbeatFile(bare));
  // Shows that the empty record below comes from absent fields in a valid file, not from a failed
  // verification.
  EXPECT_TRUE(Verify(Finish(bare)));
  EXPECT_EQ(Parse(Finish(bare)), StoredHeartbeats());
}

// A flatbuffer of another schema: its root table's first field is a 32-bit number where a
// string offset is expected, pointing far outside the buffer.
std::string ForeignFlatbuffer() {
  flatbuffers::FlatBufferBuilder builder;
  const flatbuffers::uoffset_t start = builder.StartTable();
  // 4 is the vtable position of a table's first field. The last argument is the default, and a
  // value equal to it would not be written at all.
  builder.AddElement<uint32_t>(4, 0x7FFFFFF0u, 0);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  return Finish(builder);
}

TEST(HeartbeatFileCodecTest, BytesThatDoNotVerifyReadAsEmpty) {
  std::string random(300, '\0');
  uint32_t state = 12345;
  for (char& c : random) {
    // A linear congruential generator with a fixed seed, so each run tests the same 300 bytes. The
    // top byte is taken because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  // The first four bytes of a buffer are the little-endian offset of the root table. In "four
  // bytes" it is 4, just past the end of the data; in "root offset outside" it is 0xFFF0, or
  // 65520, in a buffer of 8 bytes.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"four bytes", std::string("\x04\0\0\0", 4)},
      {"root offset zero", std::string(16, '\0')},
      {"root offset outside", std::string("\xF0\xFF\0\0\0\0\0\0", 8)},
      {"random", random},
      {"another schema", ForeignFlatbuffer()},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_FALSE(Verify(test_case.bytes));
    EXPECT_EQ(Parse(test_case.bytes), StoredHeartbeats());
  }
}

TEST(HeartbeatFileCodecTest, TruncatedFileReadsAsEmptyOrWhole) {
  StoredHeartbeats record;
  record.last_date = "2026-12-13";
  record.dates_by_agent["agent/1"] = {"2026-12-12", "2026-12-13"};
  const std::string bytes = SerializeHeartbeatFile(record);
  // Tries each proper prefix, from no bytes up to one byte short of the full file.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string truncated = bytes.substr(0, length);
    // Cutting only trailing padding may leave every object whole.
    EXPECT_EQ(Parse(truncated), Verify(truncated) ? record : StoredHeartbeats());
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
