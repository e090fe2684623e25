// UpdateWorker over fork: the child runs ServeUpdateRounds on the inherited test state.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "heartbeat/testing/heartbeat_update_worker.h"

namespace cairn {
namespace heartbeat {
namespace testing {

UpdateWorker::UpdateWorker(const std::string& /*data_folder: inherited*/,
                           const std::string& agent) {
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0) return;
  if (::pipe(from_child) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Other workers' pipe ends are inherited too; the explicit "quit" ends each worker, so
    // they need no closing here.
    ::close(to_child[1]);
    ::close(from_child[0]);
    std::FILE* commands = ::fdopen(to_child[0], "r");
    std::FILE* replies = ::fdopen(from_child[1], "w");
    ::_exit(commands != nullptr && replies != nullptr ? ServeUpdateRounds(commands, replies, agent)
                                                      : 1);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (child < 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return;
  }
  process_ = child;
  commands_ = ::fdopen(to_child[1], "w");
  replies_ = ::fdopen(from_child[0], "r");
}

bool UpdateWorker::Kill() {
  if (commands_ == nullptr || process_ <= 0) return false;
  const pid_t child = static_cast<pid_t>(process_);
  process_ = -1;
  int status = 0;
  const bool ended = ::kill(child, SIGKILL) == 0 && ::waitpid(child, &status, 0) == child;
  // Nobody reads the commands any more: the destructor sends none.
  std::fclose(commands_);
  commands_ = nullptr;
  return ended;
}

UpdateWorker::~UpdateWorker() {
  if (commands_ != nullptr) {
    Send("quit");
    std::fclose(commands_);
  }
  if (process_ > 0) {
    int status = 0;
    ::waitpid(static_cast<pid_t>(process_), &status, 0);
  }
  if (replies_ != nullptr) std::fclose(replies_);
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
