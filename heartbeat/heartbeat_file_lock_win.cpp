// HeartbeatFileLock over LockFileEx on the heartbeat file's lock file.

#include <windows.h>

#include <algorithm>
#include <string>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "platform/long_path_win.h"

namespace cairn {
namespace heartbeat {

// The lock file's handle; once Lock() succeeded, also its lock on the first byte. The
// destructor unlocks and closes (closing alone would release the lock too, but only once the
// system gets to it).
class HeartbeatFileLock::LockedFile {
 public:
  explicit LockedFile(HANDLE file) : file_(file) {}
  ~LockedFile() {
    if (locked_) {
      OVERLAPPED range = {};
      ::UnlockFileEx(file_, 0, 1, 0, &range);
    }
    ::CloseHandle(file_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // One try at the lock, without waiting. False with the system's error as the last error.
  bool TryLock() {
    OVERLAPPED range = {};  // offset 0
    locked_ = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &range) != FALSE;
    return locked_;
  }

 private:
  HANDLE file_;
  bool locked_ = false;
};

namespace {

// Between tries: from 1 ms, doubling, to at most 10 ms.
constexpr DWORD kMaxPollIntervalMs = 10;

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock file could be opened
  if (path.empty()) return;
  const std::u16string lock_path = HeartbeatLockFilePath(path);
  const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
  DWORD interval_ms = 1;
  std::unique_ptr<LockedFile> file;
  for (;;) {
    if (file == nullptr) {
      // No FILE_SHARE_DELETE: nobody renames or removes the lock file while it is open here.
      const HANDLE handle =
          LongPathCreateFile(lock_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
      if (handle != INVALID_HANDLE_VALUE) {
        file = std::make_unique<LockedFile>(handle);
      } else if (::GetLastError() != ERROR_SHARING_VIOLATION) {
        return;  // kUnavailable
      }
      // A sharing violation: another program holds the lock file open without sharing it.
      // Waited out like a holder.
    }
    if (file != nullptr) {
      if (file->TryLock()) {
        locked_ = std::move(file);
        status_ = Status::kLocked;
        return;
      }
      if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) {
        return;  // kUnavailable
      }
    }
    if (::GetTickCount64() >= deadline) {
      status_ = Status::kTimedOut;
      return;
    }
    ::Sleep(interval_ms);
    interval_ms = std::min(interval_ms * 2, kMaxPollIntervalMs);
  }
}

HeartbeatFileLock::~HeartbeatFileLock() = default;

}  // namespace heartbeat
}  // namespace cairn
