// The store on Windows' own terms: another program holding its files open for real, paths past
// MAX_PATH (every test runs in strict mode, see platform/long_path_win.h), and names that
// Windows folds into one file.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_io.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"
#include "platform/app_data_dir.h"
#include "platform/long_path_win.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";

// What indexers, backup tools, editors and the store's reader in an older copy do: open for
// reading with read and write sharing, but without delete sharing.
HANDLE OpenWithoutDeleteSharing(const std::u16string& path) {
  return ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class HeartbeatStorageWinTest : public ::testing::Test {
 protected:
  std::string FilePath() const { return folder_.HeartbeatFile("__CAIRNAPP_DEFAULT"); }

  testing::TemporaryDataFolder folder_;
  cairn::testing::LogCapture log_;
  Logger logger_{&SystemLogger::Get()};
};

StoredHeartbeats NewRecord() {
  StoredHeartbeats record;
  record.last_date = "2026-12-13";
  record.dates_by_agent["agent-a/1"] = {"2026-12-13"};
  return record;
}

// A reader without delete sharing refuses the replace; the record still lands, written in
// place, and a Warning says so.
TEST_F(HeartbeatStorageWinTest, ReaderWithoutDeleteSharingStillGetsTheNewRecord) {
  HeartbeatStorage storage(kIdentifier, logger_);
  const std::string path = FilePath();
  ASSERT_TRUE(storage.WriteHeartbeats(testing::RecordOfDays(40)));

  HANDLE reader = OpenWithoutDeleteSharing(Utf8ToNative(path));
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const bool written = storage.WriteHeartbeats(NewRecord());
  // The reader sees the new record through the handle it held all along.
  const std::string expected = SerializeHeartbeatFile(NewRecord());
  std::string seen(expected.size() + 16, '\0');
  DWORD read = 0;
  ::SetFilePointer(reader, 0, nullptr, FILE_BEGIN);
  const BOOL read_ok =
      ::ReadFile(reader, &seen[0], static_cast<DWORD>(seen.size()), &read, nullptr);
  ::CloseHandle(reader);

  EXPECT_TRUE(written);
  ASSERT_TRUE(read_ok);
  seen.resize(read);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(testing::ReadRecordFromFile(path), NewRecord());
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()),
              ElementsAre("heartbeats-__CAIRNAPP_DEFAULT"));
  EXPECT_THAT(log_.lines(), ElementsAre("WARNING: Rewrote '" + path +
                                        "' in place because another program holds it open; "
                                        "this write was not crash-safe."));
}

// An app name of 244 characters (the longest that fits a file name of 255) in a local app data
// folder of 60 characters, as short as a real profile's: the path is far past MAX_PATH, and
// strict mode refuses every call that would hand Windows its plain form.
TEST_F(HeartbeatStorageWinTest, LongNameInAnAppDataFolderOfSixtyCharactersIsWrittenAndRead) {
  std::u16string local = ExtendedLengthPath(Utf8ToNative(folder_.path())).substr(4);
  ASSERT_LT(local.size(), 59u);
  local += u"\\" + std::u16string(59 - local.size(), u'l');
  ASSERT_EQ(local.size(), 60u);
  ASSERT_TRUE(::CreateDirectoryW(reinterpret_cast<const wchar_t*>(local.c_str()), nullptr));
  SetLocalAppDataFolderForTesting(NativeToUtf8(local));

  const std::string app_name(244, 'L');
  HeartbeatStorage storage("." + app_name, logger_);
  ASSERT_EQ(NativeToUtf8(storage.path()),
            NativeToUtf8(local) + "/cairn-heartbeat/heartbeats-" + app_name);
  ASSERT_GT(storage.path().size(), 300u);
  for (const StoredHeartbeats& record : {NewRecord(), testing::RecordOfDays(30)}) {
    ASSERT_TRUE(storage.WriteHeartbeats(record));
    StoredHeartbeats read;
    ASSERT_TRUE(storage.ReadHeartbeats(&read));
    EXPECT_EQ(read, record);
  }
  EXPECT_EQ(storage.UpdateHeartbeats([](StoredHeartbeats* record) {
    record->dates_by_agent["agent-c/3"] = {"2026-01-01"};
    return true;
  }),
            HeartbeatStorage::UpdateResult::kWritten);
  EXPECT_THAT(testing::ListFolder(NativeToUtf8(local) + "/cairn-heartbeat"),
              ElementsAre("heartbeats-" + app_name));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Names that Windows takes as one file take one lock (the same byte of the lock file), so
// their cycles never overlap; every name is written and read back. The second name's lock is
// tried from another thread, as another process would.
TEST_F(HeartbeatStorageWinTest, NamesThatOpenOneFileTakeOneLock) {
  const struct {
    const char* first;
    const char* second;
    bool one_file;
  } cases[] = {
      {"Foo", "foo", true},
      {"Caf\xC3\xA9", "CAF\xC3\x89", true},  // Café, CAFÉ
      // Путь, ПУТЬ
      {"\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C", "\xD0\x9F\xD0\xA3\xD0\xA2\xD0\xAC", true},
      {"bar", "bar  ", true},
      {"baz", "b\taz\n", true},
      {"Foo", "Fooo", false},
      {"Caf\xC3\xA9", "Cafe", false},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(std::string(test_case.first) + " / " + test_case.second);
    HeartbeatStorage first(test_case.first, logger_);
    HeartbeatStorage second(test_case.second, logger_);
    StoredHeartbeats record = NewRecord();
    record.dates_by_agent[test_case.first] = {"2026-12-01"};
    ASSERT_TRUE(first.WriteHeartbeats(record));
    StoredHeartbeats read;
    ASSERT_TRUE(second.ReadHeartbeats(&read));
    EXPECT_EQ(read == record, test_case.one_file);
    ASSERT_TRUE(second.WriteHeartbeats(NewRecord()));
    ASSERT_TRUE(second.ReadHeartbeats(&read));
    EXPECT_EQ(read, NewRecord());

    // A lock that should be free is waited for as a cycle would.
    HeartbeatFileLock held(first.path(), kHeartbeatLockWaitMs);
    ASSERT_EQ(held.status(), HeartbeatFileLock::Status::kLocked);
    HeartbeatFileLock::Status other = HeartbeatFileLock::Status::kUnavailable;
    std::thread([&] {
      other =
          HeartbeatFileLock(second.path(), test_case.one_file ? 0 : kHeartbeatLockWaitMs).status();
    }).join();
    EXPECT_EQ(other, test_case.one_file ? HeartbeatFileLock::Status::kTimedOut
                                        : HeartbeatFileLock::Status::kLocked);
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The lock file is one file for good: the cycles replace the heartbeat file, never the lock
// file, so every copy of the program keeps locking the same file.
TEST_F(HeartbeatStorageWinTest, LockFileKeepsItsIdentityAcrossCycles) {
  HeartbeatStorage storage(kIdentifier, logger_);
  const auto identity = [&] {
    const HANDLE file = ::CreateFileW(
        reinterpret_cast<const wchar_t*>(HeartbeatLockFilePath(storage.path()).c_str()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(::GetFileInformationByHandle(file, &information));
    ::CloseHandle(file);
    return (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  };
  const auto add_date = [](const std::string& date) {
    return [date](StoredHeartbeats* record) {
      record->dates_by_agent["agent-a/1"].push_back(date);
      record->last_date = date;
      return true;
    };
  };
  ASSERT_EQ(storage.UpdateHeartbeats(add_date("2026-12-01")),
            HeartbeatStorage::UpdateResult::kWritten);
  const uint64_t first = identity();
  for (const char* date : {"2026-12-02", "2026-12-03", "2026-12-04"}) {
    ASSERT_EQ(storage.UpdateHeartbeats(add_date(date)), HeartbeatStorage::UpdateResult::kWritten);
    EXPECT_EQ(identity(), first) << date;
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Another program holding the lock file open without sharing it keeps every copy from locking:
// the cycle is skipped with a Warning, never written unlocked, and the next one goes through.
TEST_F(HeartbeatStorageWinTest, LockFileHeldWithoutSharingSkipsTheCycle) {
  HeartbeatStorage storage(kIdentifier, logger_);
  ASSERT_TRUE(storage.WriteHeartbeats(NewRecord()));
  const HANDLE held = ::CreateFileW(
      reinterpret_cast<const wchar_t*>(HeartbeatLockFilePath(storage.path()).c_str()),
      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  storage.SetLockWaitForTesting(20);
  bool changed = false;
  const auto change = [&changed](StoredHeartbeats* record) {
    changed = true;
    record->last_date = "2026-12-31";
    return true;
  };
  EXPECT_EQ(storage.UpdateHeartbeats(change), HeartbeatStorage::UpdateResult::kFailed);
  EXPECT_FALSE(changed) << "the cycle ran without the lock";
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), NewRecord());
  EXPECT_THAT(log_.lines(), ElementsAre("WARNING: '" + FilePath() +
                                        "' is locked by another process; this write is skipped."));
  ::CloseHandle(held);
  EXPECT_EQ(storage.UpdateHeartbeats(change), HeartbeatStorage::UpdateResult::kWritten);
}

// An antivirus scanner or a backup agent opening the new temporary file without delete sharing
// would refuse its rename and its removal alike. The store's own handle keeps such an open out,
// so the write goes through and nothing is left behind.
TEST_F(HeartbeatStorageWinTest, TemporaryFileHeldByAnotherProgramLeavesNothingBehind) {
  HeartbeatStorage storage(kIdentifier, logger_);
  ASSERT_TRUE(storage.WriteHeartbeats(testing::RecordOfDays(40)));

  std::vector<HANDLE> held;
  SetTemporaryFileHookForTesting([&](const std::u16string& temporary) {
    held.push_back(OpenWithoutDeleteSharing(temporary));
  });
  const bool written = storage.WriteHeartbeats(NewRecord());
  SetTemporaryFileHookForTesting(nullptr);
  for (HANDLE handle : held) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }

  EXPECT_TRUE(written);
  EXPECT_EQ(testing::ReadRecordFromFile(FilePath()), NewRecord());
  EXPECT_THAT(testing::ListFolder(folder_.HeartbeatFolder()),
              ElementsAre("heartbeats-__CAIRNAPP_DEFAULT"));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
