// A real disk-full, without privileges: a forked child writes the heartbeat file under a file
// size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, so its writes past the limit fail with EFBIG
// as they would on a full disk. The old record must survive whole, the failure must be logged,
// no temporary file may stay, and the next write without the limit succeeds.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordOfDays;

constexpr char kIdentifier[] = ".__CAIRNAPP_DEFAULT";
constexpr char kFileName[] = "heartbeats-__CAIRNAPP_DEFAULT";
constexpr rlim_t kFileSizeLimit = 1024;

// What the child saw, as its exit status.
enum ChildOutcome {
  kWriteFailedAndLogged = 0,
  kWriteSucceeded = 1,
  kNotLogged = 2,
  kSetUpFailed = 3,
};

// In the child: writes `record` under the file size limit.
ChildOutcome WriteUnderTheLimit(const StoredHeartbeats& record, const std::string& path) {
  const struct rlimit limit = {kFileSizeLimit, kFileSizeLimit};
  if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    return kSetUpFailed;
  }
  cairn::testing::LogCapture log;
  Logger logger(&SystemLogger::Get());
  const HeartbeatStorage storage(kIdentifier, logger);
  if (storage.WriteHeartbeats(record)) return kWriteSucceeded;
  return log.lines() == std::vector<std::string>{"ERROR: Failed to write '" + path + "'."}
             ? kWriteFailedAndLogged
             : kNotLogged;
}

TEST(HeartbeatDiskFullTest, OldRecordSurvivesAFullDisk) {
  testing::TemporaryDataFolder folder;
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");
  cairn::testing::LogCapture log;
  Logger logger(&SystemLogger::Get());
  const HeartbeatStorage storage(kIdentifier, logger);
  const StoredHeartbeats old_record = RecordOfDays(2);
  const StoredHeartbeats new_record = RecordOfDays(200);
  ASSERT_TRUE(storage.WriteHeartbeats(old_record));
  ASSERT_LT(testing::ReadFileBytes(path).size(), kFileSizeLimit);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) ::_exit(WriteUnderTheLimit(new_record, path));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kWriteFailedAndLogged);

  bool verifies = false;
  EXPECT_EQ(testing::ReadRecordFromFile(path, &verifies), old_record);
  EXPECT_TRUE(verifies);
  EXPECT_THAT(testing::ListFolder(folder.HeartbeatFolder()), ElementsAre(kFileName));

  EXPECT_TRUE(storage.WriteHeartbeats(new_record));
  EXPECT_EQ(testing::ReadRecordFromFile(path), new_record);
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
