// Writers in several processes at once on one heartbeat file: the file's lock keeps every
// writer's entries, whatever another program does around it, and a writer that dies holding the
// lock does not stop the next one.

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "heartbeat/testing/heartbeat_update_worker.h"
#include "logging/logger.h"
#include "platform/text_conversion.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAreArray;
using testing::UpdateWorker;

constexpr int kWorkers = 4;
constexpr int kRounds = 50;

// What another program on the machine does meanwhile.
enum class Interference {
  kNone,
  // Holds the lock file open (sharing it for reading and writing) without locking it.
  kLockFileHeldOpen,
  // Windows: before each round, creates an event under the name a named lock of the file as it
  // is then would have ("Local\cairn-heartbeat-lock-<volume serial>-<file index>"), and keeps it.
  kLockNamesSquatted,
};

// Holds the lock file of `heartbeat_path` open, unlocked, for the object's life.
class LockFileHeldOpen {
 public:
  explicit LockFileHeldOpen(const std::u16string& heartbeat_path) {
    const std::u16string path = HeartbeatLockFilePath(heartbeat_path);
#ifdef _WIN32
    handle_ = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()),
                            GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    opened_ = handle_ != INVALID_HANDLE_VALUE;
#else
    descriptor_ = ::open(NativeToUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    opened_ = descriptor_ >= 0;
#endif
  }
  ~LockFileHeldOpen() {
#ifdef _WIN32
    if (opened_) ::CloseHandle(handle_);
#else
    if (opened_) ::close(descriptor_);
#endif
  }
  bool opened() const { return opened_; }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int descriptor_ = -1;
#endif
  bool opened_ = false;
};

#ifdef _WIN32
// Creates, and keeps until destruction, an event under the name a named lock of the heartbeat
// file would have now: its identity (volume serial, file index) changes with every replace.
class LockNameSquatter {
 public:
  ~LockNameSquatter() {
    for (HANDLE event : events_) ::CloseHandle(event);
  }
  bool SquatNameOf(const std::u16string& heartbeat_path) {
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(heartbeat_path.c_str()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = ::GetFileInformationByHandle(file, &information) != FALSE;
    ::CloseHandle(file);
    if (!known) return false;
    wchar_t name[96];
    std::swprintf(name, 96, L"Local\\cairn-heartbeat-lock-%08lx-%08lx%08lx",
                  information.dwVolumeSerialNumber, information.nFileIndexHigh,
                  information.nFileIndexLow);
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, name);
    if (event == nullptr) return false;
    events_.push_back(event);
    return true;
  }

 private:
  std::vector<HANDLE> events_;
};
#endif

class HeartbeatProcessesTest : public ::testing::TestWithParam<Interference> {};

// Each round every worker is handed the round's date at once and runs one read-add-write cycle
// for its own agent; the round ends when all have answered. Without the lock, a worker that
// reads before another's write lands writes back a record without that worker's date; a
// worker that cannot have the lock answers "failed".
TEST_P(HeartbeatProcessesTest, WritersAtOnceKeepEveryAgentsDate) {
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  const HeartbeatStorage storage(testing::kWorkerIdentifier, logger);  // creates the file
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");

  std::unique_ptr<LockFileHeldOpen> held_open;
  if (GetParam() == Interference::kLockFileHeldOpen) {
    held_open = std::make_unique<LockFileHeldOpen>(storage.path());
    ASSERT_TRUE(held_open->opened());
  }
#ifdef _WIN32
  LockNameSquatter squatter;
#else
  if (GetParam() == Interference::kLockNamesSquatted) GTEST_SKIP() << "no lock names here";
#endif

  std::vector<std::string> agents;
  std::vector<std::unique_ptr<UpdateWorker>> workers;
  for (int i = 0; i < kWorkers; ++i) {
    agents.push_back("agent-" + std::to_string(i) + "/1");
    workers.push_back(std::make_unique<UpdateWorker>(folder.path(), agents.back()));
    ASSERT_TRUE(workers.back()->started()) << agents.back();
  }

  const std::vector<std::string> dates = testing::ConsecutiveDates(kRounds);
  for (int round = 0; round < kRounds; ++round) {
#ifdef _WIN32
    if (GetParam() == Interference::kLockNamesSquatted) {
      ASSERT_TRUE(squatter.SquatNameOf(storage.path())) << "in round " << round;
    }
#endif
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

INSTANTIATE_TEST_SUITE_P(Interference, HeartbeatProcessesTest,
                         ::testing::Values(Interference::kNone, Interference::kLockFileHeldOpen,
                                           Interference::kLockNamesSquatted),
                         [](const ::testing::TestParamInfo<Interference>& info) {
                           switch (info.param) {
                             case Interference::kNone:
                               return "None";
                             case Interference::kLockFileHeldOpen:
                               return "LockFileHeldOpen";
                             case Interference::kLockNamesSquatted:
                               return "LockNamesSquatted";
                           }
                           return "Unknown";
                         });

bool AddDate(StoredHeartbeats* record) {
  record->dates_by_agent["next/1"].push_back("2026-02-01");
  record->last_date = "2026-02-01";
  return true;
}

// A writer killed while it holds the lock (a crash, a task manager's "End task") leaves nothing
// that stops the next writer: the system releases the lock with the process.
TEST(HeartbeatLockHolderTest, AWriterKilledHoldingTheLockDoesNotStopTheNext) {
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  HeartbeatStorage storage(testing::kWorkerIdentifier, logger);
  UpdateWorker holder(folder.path(), "holder/1");
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(holder.Send("hold"));
  std::string reply;
  ASSERT_TRUE(holder.Receive(&reply));
  ASSERT_EQ(reply, "held");
  storage.SetLockWaitForTesting(0);
  ASSERT_EQ(storage.UpdateHeartbeats(AddDate), HeartbeatStorage::UpdateResult::kFailed)
      << "the worker's lock does not keep this process out";

  ASSERT_TRUE(holder.Kill());
  storage.SetLockWaitForTesting(kHeartbeatLockWaitMs);
  EXPECT_EQ(storage.UpdateHeartbeats(AddDate), HeartbeatStorage::UpdateResult::kWritten);
  EXPECT_EQ(testing::ReadRecordFromFile(folder.HeartbeatFile("__CAIRNAPP_DEFAULT")).last_date,
            "2026-02-01");
}

#ifndef _WIN32
// A program started while the lock is held (a browser a plugin opens, a crash reporter) gets
// no copy of the lock's descriptor: once the holder lets go, the next writer has the lock at
// once, while that program still runs.
TEST(HeartbeatLockHolderTest, AProgramStartedWhileLockedDoesNotKeepTheLock) {
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  const HeartbeatStorage storage(testing::kWorkerIdentifier, logger);

  // The program: cat, reading a pipe this test keeps open, so it runs until the test lets it
  // end. posix_spawn returns once the program is executing (or failed to start).
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  pid_t program = -1;
  {
    auto lock = std::make_unique<HeartbeatFileLock>(storage.path(), kHeartbeatLockWaitMs);
    ASSERT_EQ(lock->status(), HeartbeatFileLock::Status::kLocked);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    char cat[] = "cat";
    char* const arguments[] = {cat, nullptr};
    const int spawned = ::posix_spawnp(&program, "cat", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
  }
  // The kernel wakes posix_spawn's caller as the program's exec begins and closes the program's
  // copies of close-on-exec descriptors a moment later, so the next writer may have to wait
  // for that moment: it waits as a writer does. A copy of the lock kept by the program would
  // hold it past the wait, as the program runs until the test lets it end.
  const HeartbeatFileLock next(storage.path(), kHeartbeatLockWaitMs);
  EXPECT_EQ(next.status(), HeartbeatFileLock::Status::kLocked)
      << "the program started while the lock was held keeps it";

  ::close(input[0]);
  ::close(input[1]);  // cat reads the end of its input and ends
  int status = 0;
  EXPECT_EQ(::waitpid(program, &status, 0), program);
}
#endif

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
