// The store against another program that holds the heartbeat file open for real (Windows).

#include <windows.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/heartbeat_file_codec.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/heartbeat_test_support.h"
#include "logging/log_capture_for_testing.h"
#include "logging/logger.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;

StoredHeartbeats NewRecord() {
  StoredHeartbeats record;
  record.last_date = "2026-12-13";
  record.dates_by_agent["agent-a/1"] = {"2026-12-13"};
  return record;
}

// What indexers, backup tools, editors and the store's reader in an older copy do: read with
// read and write sharing but without delete sharing. The replace is refused; the record still
// lands, written in place, and a Warning says so.
TEST(HeartbeatStorageWinTest, ReaderWithoutDeleteSharingStillGetsTheNewRecord) {
  testing::TemporaryDataFolder folder;
  cairn::testing::LogCapture log;
  Logger logger(&SystemLogger::Get());
  HeartbeatStorage storage(".__CAIRNAPP_DEFAULT", logger);
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");
  ASSERT_TRUE(storage.WriteHeartbeats(testing::RecordOfDays(40)));

  const std::u16string wide_path = Utf8ToNative(path);
  HANDLE reader = ::CreateFileW(reinterpret_cast<const wchar_t*>(wide_path.c_str()), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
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
  EXPECT_THAT(testing::ListFolder(folder.HeartbeatFolder()),
              ElementsAre("heartbeats-__CAIRNAPP_DEFAULT"));
  EXPECT_THAT(log.lines(), ElementsAre("WARNING: Rewrote '" + path +
                                       "' in place because another program holds it open; "
                                       "this write was not crash-safe."));
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
