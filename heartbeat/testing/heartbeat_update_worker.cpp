#include "heartbeat/testing/heartbeat_update_worker.h"

#include <memory>

#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/heartbeat_storage.h"
#include "logging/logger.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace heartbeat {
namespace testing {
namespace {

// Longer than any test of these workers runs (CTest ends a test after minutes).
constexpr uint32_t kWorkerLockWaitMs = 10 * 60 * 1000;

bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return true;
    if (c != '\r') line->push_back(static_cast<char>(c));
  }
  return !line->empty();
}

}  // namespace

int ServeUpdateRounds(std::FILE* commands, std::FILE* replies, const std::string& agent) {
  cairn::testing::LogCapture log;
  Logger logger(&SystemLogger::Get());
  HeartbeatStorage storage(kWorkerIdentifier, logger);
  // The workers' cycles queue on the lock: on a loaded machine the last of them waits longer
  // than the product's time-out, which is not what these tests look at (the storage tests do).
  // So a worker waits as long as the test itself may run.
  storage.SetLockWaitForTesting(kWorkerLockWaitMs);
  std::string date;
  std::unique_ptr<HeartbeatFileLock> held;
  while (ReadLine(commands, &date) && date != "quit") {
    held.reset();
    if (date == "hold") {
      held = std::make_unique<HeartbeatFileLock>(storage.path(), kHeartbeatLockWaitMs);
      const bool locked = held->status() == HeartbeatFileLock::Status::kLocked;
      std::fprintf(replies, "%s\n", locked ? "held" : "not held");
      std::fflush(replies);
      continue;
    }
    log.Clear();
    const auto result = storage.UpdateHeartbeats([&](StoredHeartbeats* record) {
      record->dates_by_agent[agent].push_back(date);
      if (record->last_date < date) record->last_date = date;
      return true;
    });
    std::string reply = result == HeartbeatStorage::UpdateResult::kWritten ? "ok" : "failed";
    for (const std::string& line : log.lines()) reply += " | " + line;
    std::fprintf(replies, "%s\n", reply.c_str());
    std::fflush(replies);
  }
  return 0;
}

bool UpdateWorker::Send(const std::string& line) {
  return commands_ != nullptr && std::fprintf(commands_, "%s\n", line.c_str()) > 0 &&
         std::fflush(commands_) == 0;
}

bool UpdateWorker::Receive(std::string* line) {
  return replies_ != nullptr && ReadLine(replies_, line);
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
