// HeartbeatFileLock over an open file description lock on the heartbeat file's byte of the
// folder's lock file.

#include <errno.h>
#include <fcntl.h>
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

// The lock file's descriptor, and its lock on one byte once TryLock() succeeded: closing the
// descriptor (the only one of its open file description, as it is opened with O_CLOEXEC)
// releases both.
class HeartbeatFileLock::LockedFile {
 public:
  LockedFile(int descriptor, uint64_t byte) : descriptor_(descriptor), byte_(byte) {}
  ~LockedFile() { ::close(descriptor_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // One try at the lock, without waiting. False with errno set (EAGAIN or EACCES: held).
  bool TryLock() {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(byte_);
    range.l_len = 1;
    return ::fcntl(descriptor_, F_OFD_SETLK, &range) == 0;
  }

  // True when `path` still names the file this descriptor opened.
  bool IsNamedBy(const std::string& path) const {
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  }

 private:
  int descriptor_;
  uint64_t byte_;
};

namespace {

// No timed wait for the lock: poll, backing off from 1 ms to at most 10 ms between tries.
constexpr int kMaxPollIntervalMs = 10;

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock file could be opened
  if (path.empty()) return;
  const std::string lock_path = NativeToUtf8(HeartbeatLockFilePath(path));
  const size_t separator = path.find_last_of(u'/');
  const uint64_t byte =
      HeartbeatLockByte(separator == std::u16string::npos ? path : path.substr(separator + 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int interval_ms = 1;
  for (;;) {
    // O_CLOEXEC: a child started later (a browser a plugin opens) must not keep the lock.
    const int descriptor = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return;  // kUnavailable
    auto file = std::make_unique<LockedFile>(descriptor, byte);
    for (;;) {
      if (file->TryLock()) break;
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;  // kUnavailable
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
