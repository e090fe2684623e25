// Crash safety of the heartbeat file: a child process rewrites the file in a loop and is killed
// at random moments. Whatever the moment, the file must hold one of the records whole.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "gtest/gtest.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/heartbeat_test_support.h"
#include "logging/logger.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr int kKills = 200;
constexpr int kMaxDelayMicroseconds = 4000;

StoredHeartbeats SmallRecord() {
  StoredHeartbeats record;
  record.last_date = "2026-01-01";
  record.dates_by_agent["agent-a/1"] = {"2026-01-01"};
  return record;
}

// Larger than SmallRecord, so a partly replaced file would show.
StoredHeartbeats LargeRecord() {
  StoredHeartbeats record;
  record.last_date = "2026-01-30";
  record.dates_by_agent["agent-a/1"] = testing::ConsecutiveDates(30);
  record.dates_by_agent["agent-b/2"] = testing::ConsecutiveDates(30);
  return record;
}

TEST(HeartbeatCrashTest, KilledWriterLeavesAWholeRecord) {
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  HeartbeatStorage storage(".__CAIRNAPP_DEFAULT", logger);
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");
  ASSERT_TRUE(storage.WriteHeartbeats(SmallRecord()));

  std::mt19937 random(20260305);
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicroseconds);
  int small_seen = 0;
  int large_seen = 0;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // No other thread exists in this test program, so the child may use the storage.
      for (unsigned i = 0;; ++i)
        storage.WriteHeartbeats(i % 2 == 0 ? LargeRecord() : SmallRecord());
    }
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    bool verifies = false;
    const StoredHeartbeats found = testing::ReadRecordFromFile(path, &verifies);
    ASSERT_TRUE(verifies) << "after kill " << kill_number;
    if (found == SmallRecord()) {
      ++small_seen;
    } else if (found == LargeRecord()) {
      ++large_seen;
    } else {
      FAIL() << "after kill " << kill_number << ": a record that was never written";
    }
  }
  // Both records were seen, so the kills did land while the child was rewriting.
  EXPECT_GT(small_seen, 0);
  EXPECT_GT(large_seen, 0);
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
