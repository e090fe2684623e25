// Crash safety of the heartbeat file: a child process rewrites the file and is killed at a
// random moment inside a write. Whatever the moment, the file must hold one of the two records
// whole: the one written last, or the one being written.
//
// Pipes, not timing, decide what happens when: the child writes one record per request from
// the parent, reports when each write starts and ends, then waits for the next request. So the
// parent knows which record the file holds before the write it kills, and that the write has
// begun; the outcome does not depend on how fast the machine is. Only the moment of the kill
// inside that write is random.
//
// ORVANE_CRASH_KILLS sets the number of kills (default 200), for a longer run by hand.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "heartbeat/heartbeat_storage.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "logging/logger.h"

namespace cairn {
namespace heartbeat {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultKills = 200;
// Whole writes the child makes before the one that is killed: 1 to this many, at random.
constexpr int kMostWritesBeforeTheKill = 2;

// The number of kills: ORVANE_CRASH_KILLS when it is set (a positive number), else the default.
int KillCount() {
  const char* text = std::getenv("ORVANE_CRASH_KILLS");
  if (text == nullptr || *text == '\0') return kDefaultKills;
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  return *end == '\0' && count > 0 && count <= 10000000 ? static_cast<int>(count) : -1;
}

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

// The record a child writes at its write number `index` (from 0): large and small in turn.
StoredHeartbeats RecordNumber(int index) { return index % 2 == 0 ? LargeRecord() : SmallRecord(); }

bool ReadByte(int fd, char* byte) {
  for (;;) {
    const ssize_t count = read(fd, byte, 1);
    if (count == 1) return true;
    if (count == 0 || errno != EINTR) return false;
  }
}

bool WriteByte(int fd, char byte) {
  for (;;) {
    if (write(fd, &byte, 1) == 1) return true;
    if (errno != EINTR) return false;
  }
}

// What the child reports on its pipe.
constexpr char kStarting = 's';  // the write begins now
constexpr char kWritten = 'w';   // the write succeeded
constexpr char kFailed = 'f';    // the write failed

// The child's loop: for each request byte, reports kStarting, writes the next record and reports
// how that went. Ends the process when the requests pipe closes.
[[noreturn]] void RunWriter(const HeartbeatStorage& storage, int requests, int reports) {
  for (int index = 0;; ++index) {
    char request;
    if (!ReadByte(requests, &request)) _exit(0);
    if (!WriteByte(reports, kStarting)) _exit(1);
    const bool written = storage.WriteHeartbeats(RecordNumber(index));
    if (!WriteByte(reports, written ? kWritten : kFailed)) _exit(1);
  }
}

// A forked writer child and the parent's ends of its two pipes. The destructor kills and reaps
// the child if that has not been done, so a failed assertion leaves no process behind.
class WriterChild {
 public:
  // Forks; in the child runs RunWriter and never returns. started() tells whether it worked.
  explicit WriterChild(const HeartbeatStorage& storage) {
    int requests[2];
    int reports[2];
    if (pipe(requests) != 0) return;
    if (pipe(reports) != 0) {
      close(requests[0]);
      close(requests[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // No other thread exists in this test program, so the child may use the storage.
      close(requests[1]);
      close(reports[0]);
      RunWriter(storage, requests[0], reports[1]);
    }
    close(requests[0]);
    close(reports[1]);
    if (pid_ < 0) {
      close(requests[1]);
      close(reports[0]);
      return;
    }
    requests_ = requests[1];
    reports_ = reports[0];
  }
  ~WriterChild() {
    if (pid_ > 0) {
      KillAndReap();
    }
    if (requests_ >= 0) close(requests_);
    if (reports_ >= 0) close(reports_);
  }
  WriterChild(const WriterChild&) = delete;
  WriterChild& operator=(const WriterChild&) = delete;

  bool started() const { return pid_ > 0; }

  // Asks for one more write and waits until the child begins it.
  bool StartWrite() {
    char report = 0;
    return WriteByte(requests_, 1) && ReadByte(reports_, &report) && report == kStarting;
  }
  // Waits for the end of the write started last: true when it succeeded.
  bool WaitForWrite() {
    char report = 0;
    return ReadByte(reports_, &report) && report == kWritten;
  }
  // Kills the child and waits until it is gone. Afterwards, FinishedWrite() tells whether the
  // write requested last was reported complete before the child died.
  void KillAndReap() {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  bool FinishedWrite() {
    char report = 0;
    // The child's end is closed now: no byte means no report.
    return ReadByte(reports_, &report) && report == kWritten;
  }

 private:
  pid_t pid_ = -1;
  int requests_ = -1;  // write end
  int reports_ = -1;   // read end
};

// Waits until `delay` has passed: sleeps for most of a long delay, and spins for the last
// millisecond, as a sleep alone would bunch short delays at the timer's granularity.
void WaitFor(Clock::duration delay) {
  const Clock::time_point end = Clock::now() + delay;
  constexpr std::chrono::milliseconds kSpin(1);
  if (delay > 2 * kSpin) std::this_thread::sleep_for(delay - kSpin);
  while (Clock::now() < end) {
  }
}

// The times that whole writes took, from start to end: the kill moment is drawn inside
// one of them picked at random, so the kills spread over writes as long as this machine's.
// It only spreads the kills; no outcome depends on it.
class WriteTimes {
 public:
  void Add(Clock::duration time) {
    if (times_.size() < kKept) {
      times_.push_back(time);
    } else {
      times_[next_++ % kKept] = time;
    }
    total_ += time;
    ++count_;
  }
  // A random moment inside a write of a recorded length. REQUIRES: a time was added.
  Clock::duration RandomMoment(std::mt19937& random) const {
    const Clock::duration time =
        times_[std::uniform_int_distribution<size_t>(0, times_.size() - 1)(random)];
    return std::chrono::duration_cast<Clock::duration>(
        time * std::uniform_real_distribution<double>(0.0, 1.0)(random));
  }
  double MeanMilliseconds() const {
    return std::chrono::duration<double, std::milli>(total_).count() / count_;
  }

 private:
  static constexpr size_t kKept = 64;
  std::vector<Clock::duration> times_;
  size_t next_ = 0;
  Clock::duration total_{};
  long count_ = 0;
};

TEST(HeartbeatCrashTest, KilledWriterLeavesAWholeRecord) {
  const int kills = KillCount();
  ASSERT_GT(kills, 0) << "ORVANE_CRASH_KILLS must be a positive number";
  // A child that died early must fail the test, not end it at the next request.
  signal(SIGPIPE, SIG_IGN);
  testing::TemporaryDataFolder folder;
  Logger logger(&SystemLogger::Get());
  HeartbeatStorage storage(".__CAIRNAPP_DEFAULT", logger);
  const std::string path = folder.HeartbeatFile("__CAIRNAPP_DEFAULT");
  ASSERT_TRUE(storage.WriteHeartbeats(SmallRecord()));

  std::mt19937 random(20260305);
  std::uniform_int_distribution<int> writes_before_kill(1, kMostWritesBeforeTheKill);
  WriteTimes write_times;
  int killed_before_new = 0;  // the file still held the old record
  int killed_after_new = 0;   // the new record was in place, not yet reported
  int finished_first = 0;     // the write was reported complete before the kill landed

  for (int kill_number = 0; kill_number < kills; ++kill_number) {
    SCOPED_TRACE("kill " + std::to_string(kill_number));
    WriterChild child(storage);
    ASSERT_TRUE(child.started());
    const int before = writes_before_kill(random);
    for (int index = 0; index < before; ++index) {
      ASSERT_TRUE(child.StartWrite());
      const Clock::time_point start = Clock::now();
      ASSERT_TRUE(child.WaitForWrite()) << "write " << index;
      write_times.Add(Clock::now() - start);
      // The child waits for the next request, so the file holds this write's record.
      ASSERT_EQ(testing::ReadRecordFromFile(path), RecordNumber(index)) << "write " << index;
    }

    const StoredHeartbeats old_record = RecordNumber(before - 1);
    const StoredHeartbeats new_record = RecordNumber(before);
    ASSERT_TRUE(child.StartWrite());
    WaitFor(write_times.RandomMoment(random));
    child.KillAndReap();
    const bool finished = child.FinishedWrite();

    bool verifies = false;
    const StoredHeartbeats found = testing::ReadRecordFromFile(path, &verifies);
    ASSERT_TRUE(verifies) << "the file holds a partly written record";
    if (finished) {
      ASSERT_EQ(found, new_record) << "the write was reported complete";
      ++finished_first;
    } else if (found == old_record) {
      ++killed_before_new;
    } else if (found == new_record) {
      ++killed_after_new;
    } else {
      FAIL() << "a record that was never written";
    }
  }
  std::printf("[          ] %d kills: %d left the old record, %d the new one before its report, "
              "%d came after the write was reported; mean write %.3f ms\n",
              kills, killed_before_new, killed_after_new, finished_first,
              write_times.MeanMilliseconds());
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
