#ifndef HEARTBEAT_TESTING_HEARTBEAT_UPDATE_WORKER_H_
#define HEARTBEAT_TESTING_HEARTBEAT_UPDATE_WORKER_H_

// A second process writing the heartbeat file, for the tests of writers in several processes.
// Test code only.

#include <cstdint>
#include <cstdio>
#include <string>

namespace cairn {
namespace heartbeat {
namespace testing {

// The identifier every worker writes: the file heartbeats-__CAIRNAPP_DEFAULT.
inline constexpr char kWorkerIdentifier[] = ".__CAIRNAPP_DEFAULT";

// The worker's side. Reads one line at a time from `commands`: a date runs one
// HeartbeatStorage::UpdateHeartbeats cycle that appends the date to `agent`'s list (and moves
// last_date up to it), then answers "ok" on `replies`, or "failed" followed by the log lines
// of the cycle; "hold" takes the file's HeartbeatFileLock and answers "held" (or "not held"),
// keeping the lock until the next command; "quit" or the end of `commands` ends the loop. Log lines
// are captured, never printed (the replies may be standard output). Returns the process's exit
// code.
int ServeUpdateRounds(std::FILE* commands, std::FILE* replies, const std::string& agent);

// UpdateWorker
//
// The test's side: starts a worker process (POSIX: fork; Windows: the program
// heartbeat_update_worker.exe beside the test program, through CreateProcessW) that runs
// ServeUpdateRounds for `agent` with `data_folder` as its local application data folder, and
// talks to it over two pipes. Destruction tells it to quit and waits for it to end.
// One thread only.
class UpdateWorker {
 public:
  UpdateWorker(const std::string& data_folder, const std::string& agent);
  ~UpdateWorker();

  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  bool started() const { return commands_ != nullptr && replies_ != nullptr; }
  // Sends one command line. False when the worker is gone.
  bool Send(const std::string& line);
  // Waits for the worker's next reply line (without its line break). False when it is gone.
  bool Receive(std::string* line);
  // Ends the worker at once, as a crash or a kill would (POSIX: SIGKILL; Windows:
  // TerminateProcess), and waits until it is gone. True when it was running and is gone.
  bool Kill();

 private:
  std::FILE* commands_ = nullptr;
  std::FILE* replies_ = nullptr;
  intptr_t process_ = -1;  // POSIX: process id; Windows: process handle
};

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TESTING_HEARTBEAT_UPDATE_WORKER_H_
