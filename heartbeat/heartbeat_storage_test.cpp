/*
 * Runs HeartbeatStorage against real files in a temporary data folder and checks three things:
 * what its calls return, which bytes and names end up on disk, and which lines reach the log. The
 * fixture supplies the folder, the log capture and the logger, and a test builds its storage from
 * them. Checks often go round the storage, reading bytes or listing the folder directly, so that a
 * fault shared by its reader and writer would still show. Failures are provoked by planting rename
 * results, holding or blocking the lock, ageing leftover files, or removing the folder.
 */
#include "heartbeat/heartbeat_storage.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/testing/file_faults.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::TemporaryDataFolder;

// The leading dot is among the characters stripped from an identifier, so this one maps to
// kFileName. FilePath() therefore passes the name without the dot.
constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";
constexpr char kFileName[] = "heartbeats-__CAIRNAPP_DEFAULT";

// Two agents with different numbers of dates, so that a codec mixing up agents or dropping a date
// would change the result of the comparison.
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

// GoogleTest builds a new fixture for each test, so files and captured lines do not carry over.
// The logger belongs to the fixture and a storage is local to the test body, which meets the rule
// that the logger outlives the storage.
class HeartbeatStorageTest : public ::testing::Test {
 protected:
  std::string FilePath() const { return folder_.HeartbeatFile("__CAIRNAPP_DEFAULT"); }

  // Declared first and so destroyed last: the folder is still there while the logger and the log
  // capture are torn down.
  TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
};

// Covers how an identifier becomes a file name, and that construction alone creates the file. In
// the last case the tab and the newline vanish instead of turning into spaces. The comma and the
// dot go too, and only then are the end spaces cut: "spaces .  " first becomes "spaces" with three
// spaces, then "spaces". Cutting the spaces before removing the dot would leave one behind.
TEST_F(HeartbeatStorageTest, ConstructionCreatesTheCleanedFileName) {
  const struct {
    const char* identifier;
    const char* file_name;
  } cases[] = {
      {".__CAIRNAPP_DEFAULT", "heartbeats-__CAIRNAPP_DEFAULT"},
      {"pkg.name.__CAIRNAPP_DEFAULT", "heartbeats-pkgname__CAIRNAPP_DEFAULT"},
      {".my.app", "heartbeats-myapp"},
      {"a/b\\c?d%e*f:g|h\"i<j>k.l,m;n=o", "heartbeats-abcdefghijklmno"},
      {"tab\tand\ncontrols, then spaces .  ", "heartbeats-tabandcontrols then spaces"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.identifier);
    HeartbeatStorage storage(test_case.identifier, logger_);
    const std::string expected = folder_.HeartbeatFolder() + "/" + test_case.file_name;
    EXPECT_EQ(NativeToUtf8(storage.path()), expected);
    EXPECT_TRUE(testing::FileExists(expected));
    EXPECT_EQ(testing::ReadFileBytes(expected), "");
  }
  // An identifier that needed cleaning is not a failure, so nothing is logged for it.
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The first storage is a temporary that is gone by the end of its statement. The second one's
// constructor touches the same path and must not truncate what it finds there.
TEST_F(HeartbeatStorageTest, ConstructionKeepsExistingContent) {
  HeartbeatStorage(kIdentifier, logger_).WriteHeartbeats(SampleRecord());
  HeartbeatStorage storage(kIdentifier, logger_);
  StoredHeartbeats read;
  ASSERT_TRUE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, SampleRecord());
}

// Separates two states that are easily confused: an empty file is a successful read of an empty
// record, while a missing file is a failure. Reading must not create the file again, since only
// the constructor touches it.
TEST_F(HeartbeatStorageTest, EmptyFileReadsAsEmptyThenDeletedFileFails) {
  HeartbeatStorage storage(kIdentifier, logger_);
  StoredHeartbeats read = Sentinel();
  ASSERT_TRUE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, StoredHeartbeats());

  testing::RemovePath(FilePath());
  // The first read replaced the sentinel with an empty record, so it is set again; otherwise an
  // output wrongly cleared by the failed read would go unnoticed.
  read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Unable to open '" + FilePath() + "' for reading."));
}

// Pins both sides of the limit: 512000 bytes are accepted and 512001 refused. The size is written
// out instead of using kMaxHeartbeatFileSize, so a change of the constant fails here.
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
  // The explicit length 4 keeps the zero bytes; built from the literal alone, the string would end
  // after its first byte.
  const std::string contents[] = {std::string("\x10\0\0\0", 4), std::string(64, '\x7F')};
  for (const std::string& content : contents) {
    testing::WriteFileBytes(FilePath(), content);
    StoredHeartbeats read = Sentinel();
    EXPECT_TRUE(storage.ReadHeartbeats(&read));
    EXPECT_EQ(read, StoredHeartbeats());
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The empty record between two full ones makes the file shrink and then grow again, so a write
// that depended on the previous content would show.
TEST_F(HeartbeatStorageTest, WritesReadBackAndLeaveOnlyTheFile) {
  HeartbeatStorage storage(kIdentifier, logger_);
  for (const StoredHeartbeats& record : {SampleRecord(), StoredHeartbeats(), SampleRecord()}) {
    ASSERT_TRUE(storage.WriteHeartbeats(record));
    // ReadHeartbeats gives an empty record both for a valid empty file and for one that does not
    // verify. This flag tells the two apart when the record written is the empty one.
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

  // The planted result stays in force until it is reset. No ASSERT may stand between planting and
  // resetting, because it would leave the test early and the failure would spill into later tests;
  // the outcome is kept in a variable and checked afterwards.
  PlantRenameFailureForTesting(PlantedRenameFailure::kFailed);
  const bool written = storage.WriteHeartbeats(StoredHeartbeats());
  PlantRenameFailureForTesting(PlantedRenameFailure::kNone);

  EXPECT_FALSE(written);
  // Unlike a refused replace, a failed one has no in-place fallback, so the old bytes must be
  // intact.
  EXPECT_EQ(testing::ReadFileBytes(FilePath()), before);
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()), ElementsAre(kFileName));
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: Failed to write '" + FilePath() + "'."));
}

// What a program holding the file open without delete sharing does to the replace on Windows
// (heartbeat_storage_win_test.cpp holds it for real): the record still lands, in place.
TEST_F(HeartbeatStorageTest, RefusedReplaceRewritesInPlaceWithAWarning) {
  HeartbeatStorage storage(kIdentifier, logger_);
  ASSERT_TRUE(storage.WriteHeartbeats(testing::RecordOfDays(40)));  // longer than the next

  PlantRenameFailureForTesting(PlantedRenameFailure::kRefused);
  const bool written = storage.WriteHeartbeats(SampleRecord());
  PlantRenameFailureForTesting(PlantedRenameFailure::kNone);

  EXPECT_TRUE(written);
  bool verifies = false;
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath(), &verifies), SampleRecord());
  EXPECT_TRUE(verifies);
  // Trailing bytes do not stop a file from verifying, as ReadsUpTo512000Bytes shows. Comparing
  // records would therefore miss a tail left over from the longer 40-day record, and only the size
  // reveals that the in-place rewrite cut the file.
  EXPECT_EQ(testing::ReadFileBytes(FilePath()).size(),
            SerializeHeartbeatFile(SampleRecord()).size());
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()), ElementsAre(kFileName));
  EXPECT_THAT(log_.lines(), ElementsAre("WARNING: Rewrote '" + FilePath() +
                                        "' in place because another program holds it open; "
                                        "this write was not crash-safe."));
}

// A file name of 255 characters, the usual limit on a name: the temporary file's name must not
// grow with it.
TEST_F(HeartbeatStorageTest, NameAtTheLengthLimitIsWrittenAndRead) {
  // "heartbeats-" has 11 characters, which leaves 255 - 11 = 244 for the app name.
  const std::string app_name(255 - std::string("heartbeats-").size(), 'L');
  HeartbeatStorage storage("." + app_name, logger_);
  ASSERT_TRUE(testing::FileExists(folder_.HeartbeatFile(app_name)));
  for (const StoredHeartbeats& record : {SampleRecord(), testing::RecordOfDays(30)}) {
    ASSERT_TRUE(storage.WriteHeartbeats(record));
    StoredHeartbeats read;
    ASSERT_TRUE(storage.ReadHeartbeats(&read));
    EXPECT_EQ(read, record);
  }
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()),
              ElementsAre("heartbeats-" + app_name));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// A leftover is removed only when its name belongs to this heartbeat file and it is old enough.
// The ages place the limit between 200 seconds (kept) and 600 seconds (removed). The near-miss
// names are all 600 seconds old, so nothing but their names protects them.
TEST_F(HeartbeatStorageTest, StaleTemporaryFilesAreRemovedAtTheNextWrite) {
  HeartbeatStorage storage(kIdentifier, logger_);
  const std::u16string other = Utf8ToNative(folder_.HeartbeatFile("other"));
  // A well-formed temporary name of this file. The cases below spoil it by adding a character or
  // by cutting off the last two.
  const std::string own_prefix = NativeToUtf8(TemporaryFileName(storage.path(), 12, 3));
  const struct {
    std::string name;
    int age_seconds;
    bool removed;
  } cases[] = {
      {NativeToUtf8(TemporaryFileName(storage.path(), 4242, 7)), 600, true},
      {std::string(kFileName) + ".tmp-4242-9", 600, true},  // the name earlier versions used
      {NativeToUtf8(TemporaryFileName(storage.path(), 4242, 8)), 0, false},  // a live writer's
      {NativeToUtf8(TemporaryFileName(storage.path(), 4242, 10)), 200, false},
      {NativeToUtf8(TemporaryFileName(other, 4242, 7)), 600, false},  // another file's
      {own_prefix + "x", 600, false},
      {own_prefix.substr(0, own_prefix.size() - 2), 600, false},
      {std::string(kFileName) + ".tmp-4242-", 600, false},
      {std::string(kFileName) + ".bak", 600, false},
      {"heartbeats-other", 600, false},
      {"notes.txt", 600, false},
  };
  std::vector<std::string> kept = {kFileName};
  for (const auto& test_case : cases) {
    const std::string path = folder_.HeartbeatFolder() + "/" + test_case.name;
    testing::WriteFileBytes(path, "left behind");
    // The age is set after the bytes are written, since writing would make the file new again.
    testing::SetFileAge(path, test_case.age_seconds);
    if (!test_case.removed) kept.push_back(test_case.name);
  }
  // ElementsAreArray compares position by position, so the expected names are sorted to match the
  // listing.
  std::sort(kept.begin(), kept.end());

  // The leftovers were planted after construction, so their removal has to come from this write.
  ASSERT_TRUE(storage.WriteHeartbeats(SampleRecord()));
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()), ElementsAreArray(kept));
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), SampleRecord());
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Another process in the middle of its cycle on the same file: the cycle waits for it, and
// skips with a Warning when it does not finish in time. The lock is held from this thread and
// the cycle runs on another, as a second process would.
TEST_F(HeartbeatStorageTest, CycleWaitsForTheLockAndSkipsWhenItIsNotFreed) {
  HeartbeatStorage storage(kIdentifier, logger_);
  storage.SetLockWaitForTesting(50);
  ASSERT_TRUE(storage.WriteHeartbeats(SampleRecord()));
  const auto add_agent = [](StoredHeartbeats* record) {
    record->dates_by_agent["agent-c/3"] = {"2026-12-14"};
    return true;
  };
  // Starts as the opposite of the expected result, so kFailed can only come from the cycle. The
  // same variable serves the second cycle, which must turn it into kWritten.
  HeartbeatStorage::UpdateResult result = HeartbeatStorage::UpdateResult::kWritten;
  {
    // A free lock is waited for as a cycle would.
    HeartbeatFileLock held(storage.path(), kHeartbeatLockWaitMs);
    ASSERT_EQ(held.status(), HeartbeatFileLock::Status::kLocked);
    // Joining at once means the cycle has ended before `held` is released and before `result` is
    // read, so neither needs further synchronisation.
    std::thread([&] { result = storage.UpdateHeartbeats(add_agent); }).join();
  }
  EXPECT_EQ(result, HeartbeatStorage::UpdateResult::kFailed);
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), SampleRecord());
  EXPECT_THAT(log_.lines(), ElementsAre("WARNING: '" + FilePath() +
                                        "' is locked by another process; this write is skipped."));

  log_.Clear();
  storage.SetLockWaitForTesting(kHeartbeatLockWaitMs);
  std::thread([&] { result = storage.UpdateHeartbeats(add_agent); }).join();
  EXPECT_EQ(result, HeartbeatStorage::UpdateResult::kWritten);
  StoredHeartbeats expected = SampleRecord();
  // Applies the same change to a local copy, so the expected record cannot drift from what the
  // cycle was asked to do.
  add_agent(&expected);
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), expected);
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Two apps' heartbeat files in one folder: each has its own byte of the folder's lock file, so
// one app's cycle never waits for (or is skipped because of) another app's, whichever of the
// two holds its lock. The lock file is in the heartbeat folder, beside the files it stands for.
TEST_F(HeartbeatStorageTest, AnotherAppsLockNeverHoldsUpACycle) {
  HeartbeatStorage first(".app.one", logger_);
  HeartbeatStorage second(".app.two", logger_);
  const std::string lock_path = folder_.HeartbeatFolder() + "/.heartbeat-locks";
  EXPECT_EQ(NativeToUtf8(HeartbeatLockFilePath(first.path())), lock_path);
  // A precondition: if both names mapped to the same byte, the cycles below would rightly block
  // each other and the test would prove nothing.
  ASSERT_NE(HeartbeatLockByte(u"heartbeats-appone"), HeartbeatLockByte(u"heartbeats-apptwo"));
  const auto add_agent = [](StoredHeartbeats* record) {
    record->dates_by_agent["agent-c/3"] = {"2026-12-14"};
    return true;
  };
  const struct {
    const char* name;
    HeartbeatStorage* holder;
    HeartbeatStorage* writer;
  } cases[] = {{"the first app holds its lock", &first, &second},
               {"the second app holds its lock", &second, &first}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Released at the end of each pass, which lets the next pass swap the roles of the two apps.
    HeartbeatFileLock held(c.holder->path(), kHeartbeatLockWaitMs);
    ASSERT_EQ(held.status(), HeartbeatFileLock::Status::kLocked);
    EXPECT_TRUE(testing::FileExists(lock_path));
    // With no wait, any contention between the two apps turns straight into a skipped cycle
    // instead of being hidden by a short delay.
    c.writer->SetLockWaitForTesting(0);  // no wait at all: a free lock is taken at once
    HeartbeatStorage::UpdateResult result = HeartbeatStorage::UpdateResult::kFailed;
    std::thread([&] { result = c.writer->UpdateHeartbeats(add_agent); }).join();
    EXPECT_EQ(result, HeartbeatStorage::UpdateResult::kWritten);
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// No lock to be had at all (here: a folder stands where the lock file belongs): the cycle is
// skipped with an Error and the file never touched; it is never run unlocked.
TEST_F(HeartbeatStorageTest, CycleWithoutAnyLockIsSkippedNotRunUnlocked) {
  HeartbeatStorage storage(kIdentifier, logger_);
  ASSERT_TRUE(storage.WriteHeartbeats(SampleRecord()));
  const std::string lock_path = NativeToUtf8(HeartbeatLockFilePath(storage.path()));
  // Clears the path first, because create_directory cannot make a folder where a plain file
  // stands.
  testing::RemovePath(lock_path);
  std::filesystem::create_directory(lock_path);
  // UpdateHeartbeats calls `change` only after locking and reading, so this flag records whether
  // the cycle got past the lock.
  bool changed = false;
  const auto change = [&changed](StoredHeartbeats* record) {
    changed = true;
    record->last_date = "2026-12-31";
    return true;
  };
  EXPECT_EQ(storage.UpdateHeartbeats(change), HeartbeatStorage::UpdateResult::kFailed);
  EXPECT_FALSE(changed) << "the cycle ran without the lock";
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), SampleRecord());
  EXPECT_THAT(log_.lines(),
              ElementsAre("ERROR: Unable to lock '" + FilePath() + "'; this write is skipped."));

  // The same storage recovers once the obstacle is gone: the lock is taken anew in each cycle, so
  // an earlier failure is not remembered.
  testing::RemovePath(lock_path);
  log_.Clear();
  EXPECT_EQ(storage.UpdateHeartbeats(change), HeartbeatStorage::UpdateResult::kWritten);
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The folder is created while the path is built, not on access. Once it is removed, reads and
// writes fail, and a write must not bring it back.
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
  // Must come before the storage is built, since the constructor is what tries to create the
  // folder.
  testing::WriteFileBytes(folder_.HeartbeatFolder(), "not a folder");
  HeartbeatStorage storage(kIdentifier, logger_);
  EXPECT_TRUE(storage.path().empty());

  StoredHeartbeats read = Sentinel();
  EXPECT_FALSE(storage.ReadHeartbeats(&read));
  EXPECT_EQ(read, Sentinel());
  EXPECT_FALSE(storage.WriteHeartbeats(SampleRecord()));
  EXPECT_EQ(testing::ReadFileBytes(folder_.HeartbeatFolder()), "not a folder");
  // One line for each step that fails: building the path, touching the file in the constructor,
  // the read and the write. The last three have nothing between the apostrophes because the path
  // is empty.
  EXPECT_THAT(log_.lines(),
              ElementsAre("ERROR: Could not create directory " + folder_.HeartbeatFolder() +
                              ": non-directory already exists",
                          "ERROR: Unable to open ''.", "ERROR: Unable to open '' for reading.",
                          "ERROR: Unable to open '' for writing."));
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
