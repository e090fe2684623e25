// Writers in several processes at once on one heartbeat file: the file's lock keeps every
// writer's entries.

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "heartbeat/testing/heartbeat_update_worker.h"
#include "logging/logger.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAreArray;
using testing::UpdateWorker;

constexpr int kWorkers = 4;
constexpr int kRounds = 50;

// Each round every worker is handed the round's date at once and runs one read-add-write cycle
// for its own agent; the round ends when all have answered. Without the lock, a worker that
// reads before another's write lands writes back a record without that worker's date.
TEST(HeartbeatProcessesTest, WritersAtOnceKeepEveryAgentsDate) {
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  const HeartbeatStorage storage(testing::kWorkerIdentifier, logger);  // creates the file
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");

  std::vector<std::string> agents;
  std::vector<std::unique_ptr<UpdateWorker>> workers;
  for (int i = 0; i < kWorkers; ++i) {
    agents.push_back("agent-" + std::to_string(i) + "/1");
    workers.push_back(std::make_unique<UpdateWorker>(folder.path(), agents.back()));
    ASSERT_TRUE(workers.back()->started()) << agents.back();
  }

  const std::vector<std::string> dates = testing::ConsecutiveDates(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    for (auto& worker : workers) ASSERT_TRUE(worker->Send(dates[round]));
    for (int i = 0; i < kWorkers; ++i) {
      std::string reply;
      ASSERT_TRUE(workers[i]->Receive(&reply)) << agents[i] << " ended in round " << round;
      ASSERT_EQ(reply, "ok") << agents[i] << " in round " << round;
    }
    const StoredHeartbeats record = testing::ReadRecordFromFile(path);
    const std::vector<std::string> so_far(dates.begin(), dates.begin() + round + 1);
    ASSERT_EQ(record.last_date, dates[round]);
    ASSERT_EQ(record.dates_by_agent.size(), agents.size()) << "in round " << round;
    for (const std::string& agent : agents) {
      const auto found = record.dates_by_agent.find(agent);
      ASSERT_NE(found, record.dates_by_agent.end()) << agent << " in round " << round;
      ASSERT_THAT(found->second, ElementsAreArray(so_far)) << agent << " in round " << round;
    }
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
