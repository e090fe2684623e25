#include "heartbeat/heartbeat_storage.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_test_support.h"
#include "logging/log_capture_for_testing.h"
#include "logging/logger.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TemporaryDataFolder;

constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";
constexpr char kFileName[] = "heartbeats-__CAIRNAPP_DEFAULT";

StoredHeartbeats SampleRecord() {
  StoredHeartbeats record;
  record.last_date = "2026-12-13";
  record.dates_by_agent["agent-a/1"] = {"2026-12-12", "2026-12-13"};
  record.dates_by_agent["agent-b/2"] = {"2026-11-30"};
  return record;
}

// A record no read can produce, to show that a failed read leaves its output alone.
StoredHeartbeats Sentinel() {
  StoredHeartbeats record;
  record.last_date = "sentinel";
  record.dates_by_agent["sentinel"] = {"x"};
  return record;
}

class HeartbeatStorageTest : public ::testing::Test {
 protected:
  std::string FilePath() const { return folder_.HeartbeatFile("__CAIRNAPP_DEFAULT"); }

  TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
};

TEST_F(HeartbeatStorageTest, ConstructionCreatesTheCleanedFileName) {
  const struct {
    const char* identifier;
    const char* file_name;
  } cases[] = {
      {".__CAIRNAPP_DEFAULT", "heartbeats-__CAIRNAPP_DEFAULT"},
      {"pkg.name.__CAIRNAPP_DEFAULT", "heartbeats-pkgname__CAIRNAPP_DEFAULT"},
      {".my.app", "heartbeats-myapp"},
      {"a/b\\c?d%e*f:g|h\"i<j>k.l,m;n=o", "heartbeats-abcdefghijklmno"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.identifier);
    HeartbeatStorage storage(test_case.identifier, logger_);
    const std::string expected = folder_.HeartbeatFolder() + "/" + test_case.file_name;
    EXPECT_EQ(NativeToUtf8(storage.path()), expected);
    EXPECT_TRUE(testing::FileExists(expected));
    EXPECT_EQ(testing::ReadFileBytes(expected), "");
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatStorageTest, ConstructionKeepsExistingContent) {
  HeartbeatStorage(kIdentifier, logger_).WriteHeartbeats(SampleRecord());
  HeartbeatStorage storage(kIdentifier, logger_);
  StoredHeartbeats read;
  ASSERT_TRUE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, SampleRecord());
}

TEST_F(HeartbeatStorageTest, EmptyFileReadsAsEmptyThenDeletedFileFails) {
  HeartbeatStorage storage(kIdentifier, logger_);
  StoredHeartbeats read = Sentinel();
  ASSERT_TRUE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, StoredHeartbeats());

  testing::RemovePath(FilePath());
  read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Unable to open '" + FilePath() + "' for reading."));
}

TEST_F(HeartbeatStorageTest, ReadsUpTo512000Bytes) {
  HeartbeatStorage storage(kIdentifier, logger_);
  // A valid file padded with zeros still verifies, so the largest accepted size is read whole.
  ASSERT_TRUE(storage.WriteHeartbeats(SampleRecord()));
  std::string bytes = testing::ReadFileBytes(FilePath());
  bytes.resize(512000, '\0');
  testing::WriteFileBytes(FilePath(), bytes);
  StoredHeartbeats read;
  ASSERT_TRUE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, SampleRecord());

  bytes.push_back('\0');
  testing::WriteFileBytes(FilePath(), bytes);
  read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: '" + FilePath() + "' is too large to read."));
}

TEST_F(HeartbeatStorageTest, ContentThatDoesNotVerifyReadsAsEmpty) {
  HeartbeatStorage storage(kIdentifier, logger_);
  const std::string contents[] = {std::string("\x10\0\0\0", 4), std::string(64, '\x7F')};
  for (const std::string& content : contents) {
    testing::WriteFileBytes(FilePath(), content);
    StoredHeartbeats read = Sentinel();
    EXPECT_TRUE(storage.ReadHeartbeats(&read));
    EXPECT_EQ(read, StoredHeartbeats());
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatStorageTest, WritesReadBackAndLeaveOnlyTheFile) {
  HeartbeatStorage storage(kIdentifier, logger_);
  for (const StoredHeartbeats& record : {SampleRecord(), StoredHeartbeats(), SampleRecord()}) {
    ASSERT_TRUE(storage.WriteHeartbeats(record));
    bool verifies = false;
    EXPECT_EQ(testing::ReadRecordFromFile(FilePath(), &verifies), record);
    EXPECT_TRUE(verifies);
    StoredHeartbeats read = Sentinel();
    ASSERT_TRUE(storage.ReadHeartbeats(&read));
    EXPECT_EQ(read, record);
  }
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()), ElementsAre(kFileName));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatStorageTest, FailedReplaceKeepsTheOldFileAndNoTemporaryFile) {
  HeartbeatStorage storage(kIdentifier, logger_);
  ASSERT_TRUE(storage.WriteHeartbeats(SampleRecord()));
  const std::string before = testing::ReadFileBytes(FilePath());

  SetReplaceFailureForTesting(true);
  const bool written = storage.WriteHeartbeats(StoredHeartbeats());
  SetReplaceFailureForTesting(false);

  EXPECT_FALSE(written);
  EXPECT_EQ(testing::ReadFileBytes(FilePath()), before);
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()), ElementsAre(kFileName));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(HeartbeatStorageTest, MissingFolderFailsEveryAccess) {
  HeartbeatStorage storage(kIdentifier, logger_);
  testing::RemovePath(folder_.HeartbeatFolder());

  StoredHeartbeats read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_FALSE(storage.WriteHeartbeats(SampleRecord()));
  EXPECT_FALSE(testing::FileExists(folder_.HeartbeatFolder()));
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Unable to open '" + FilePath() + "' for reading.",
                                        "ERROR: Unable to open '" + FilePath() + "' for writing."));
}

TEST_F(HeartbeatStorageTest, PlainFileInPlaceOfTheFolder) {
  testing::WriteFileBytes(folder_.HeartbeatFolder(), "not a folder");
  HeartbeatStorage storage(kIdentifier, logger_);
  EXPECT_TRUE(storage.path().empty());

  StoredHeartbeats read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_FALSE(storage.WriteHeartbeats(SampleRecord()));
  EXPECT_EQ(testing::ReadFileBytes(folder_.HeartbeatFolder()), "not a folder");
  EXPECT_THAT(log_.lines(),
              ElementsAre("ERROR: Could not create directory " + folder_.HeartbeatFolder() +
                              ": non-directory already exists",
                          "ERROR: Unable to open ''.", "ERROR: Unable to open '' for reading.",
                          "ERROR: Unable to open '' for writing."));
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
