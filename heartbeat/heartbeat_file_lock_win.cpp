// HeartbeatFileLock over LockFileEx on the heartbeat file's byte of the folder's lock file.

#include <windows.h>

#include <algorithm>
#include <string>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "platform/long_path_win.h"

namespace cairn {
namespace heartbeat {

// The lock file's handle; once TryLock() succeeded, also its lock on one byte. The destructor
// unlocks and closes (closing alone would release the lock too, but only once the system gets
// to it).
class HeartbeatFileLock::LockedFile {
 public:
  LockedFile(HANDLE file, uint64_t byte) : file_(file), byte_(byte) {}
  ~LockedFile() {
    if (locked_) {
      OVERLAPPED range = Range();
      ::UnlockFileEx(file_, 0, 1, 0, &range);
    }
    ::CloseHandle(file_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // One try at the lock, without waiting. False with the system's error as the last error.
  bool TryLock() {
    OVERLAPPED range = Range();
    locked_ = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &range) != FALSE;
    return locked_;
  }

 private:
  OVERLAPPED Range() const {
    OVERLAPPED range = {};
    range.Offset = static_cast<DWORD>(byte_);
    range.OffsetHigh = static_cast<DWORD>(byte_ >> 32);
    return range;
  }

  HANDLE file_;
  uint64_t byte_;
  bool locked_ = false;
};

namespace {

// Between tries: from 1 ms, doubling, to at most 10 ms.
constexpr DWORD kMaxPollIntervalMs = 10;

// The heartbeat file's byte: of its name upper-cased as the file system compares names
// (CharUpperBuffW, the system's simple case mapping), so "Café" and "CAFÉ" take one byte.
uint64_t LockByteOf(const std::u16string& path) {
  const size_t separator = path.find_last_of(u"/\\");
  std::u16string name = separator == std::u16string::npos ? path : path.substr(separator + 1);
  if (!name.empty()) {
    ::CharUpperBuffW(reinterpret_cast<wchar_t*>(&name[0]), static_cast<DWORD>(name.size()));
  }
  return HeartbeatLockByte(name);
}

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock file could be opened
  if (path.empty()) return;
  const std::u16string lock_path = HeartbeatLockFilePath(path);
  const uint64_t byte = LockByteOf(path);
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
        file = std::make_unique<LockedFile>(handle, byte);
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
