// HeartbeatFileLock over flock on the heartbeat file.

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

// flock has no timed wait: poll, backing off from 1 ms to at most 10 ms between tries.
constexpr int kMaxPollIntervalMs = 10;

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : native_(-1), status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock could be set up
  const std::string native_path = NativeToUtf8(path);
  if (native_path.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int interval_ms = 1;
  for (;;) {
    const int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        ::close(fd);
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        status_ = Status::kTimedOut;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
      interval_ms = std::min(interval_ms * 2, kMaxPollIntervalMs);
    }
    // Granted on the file this descriptor opened; the holder before us may have renamed a new
    // file over the path meanwhile, and that one is what the next holder reads and replaces.
    struct stat locked;
    struct stat current;
    if (::fstat(fd, &locked) == 0 && ::stat(native_path.c_str(), &current) == 0 &&
        locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
      native_ = fd;
      status_ = Status::kLocked;
      return;
    }
    ::close(fd);
  }
}

HeartbeatFileLock::~HeartbeatFileLock() {
  if (native_ >= 0) ::close(static_cast<int>(native_));  // closing releases the flock
}

}  // namespace heartbeat
}  // namespace cairn
