// HeartbeatFileLock over flock on the heartbeat file's lock file.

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

// The lock file's descriptor, and its flock once TryLock() succeeded: closing the descriptor
// (the only one of its open file description, as it is opened with O_CLOEXEC) releases both.
class HeartbeatFileLock::LockedFile {
 public:
  explicit LockedFile(int descriptor) : descriptor_(descriptor) {}
  ~LockedFile() { ::close(descriptor_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // One try at the lock, without waiting. False with errno set.
  bool TryLock() { return ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0; }

  // True when `path` still names the file this descriptor opened.
  bool IsNamedBy(const std::string& path) const {
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  }

 private:
  int descriptor_;
};

namespace {

// flock has no timed wait: poll, backing off from 1 ms to at most 10 ms between tries.
constexpr int kMaxPollIntervalMs = 10;

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock file could be opened
  if (path.empty()) return;
  const std::string lock_path = NativeToUtf8(HeartbeatLockFilePath(path));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int interval_ms = 1;
  for (;;) {
    // O_CLOEXEC: a child started later (a browser a plugin opens) must not keep the lock.
    const int descriptor = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return;  // kUnavailable
    auto file = std::make_unique<LockedFile>(descriptor);
    for (;;) {
      if (file->TryLock()) break;
      if (errno != EWOULDBLOCK && errno != EINTR) return;  // kUnavailable
      if (std::chrono::steady_clock::now() >= deadline) {
        status_ = Status::kTimedOut;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
      interval_ms = std::min(interval_ms * 2, kMaxPollIntervalMs);
    }
    // Granted on the file this descriptor opened; if the lock file was removed and made anew
    // meanwhile, the new one is what the next holder locks.
    if (file->IsNamedBy(lock_path)) {
      locked_ = std::move(file);
      status_ = Status::kLocked;
      return;
    }
  }
}

HeartbeatFileLock::~HeartbeatFileLock() = default;

}  // namespace heartbeat
}  // namespace cairn
