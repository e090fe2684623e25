#ifndef HEARTBEAT_HEARTBEAT_FILE_LOCK_H_
#define HEARTBEAT_HEARTBEAT_FILE_LOCK_H_

#include <cstdint>
#include <memory>
#include <string>

namespace cairn {
namespace heartbeat {

// The lock file of the heartbeat files of the folder of `heartbeat_path`: ".heartbeat-locks" in
// that folder. It is created on first need and never renamed, replaced or removed by the store,
// so every copy of the program, in any session of the user, locks the same file. Each heartbeat
// file has one byte of it (HeartbeatLockByte): a short name for any heartbeat file name, even
// one of the longest a folder allows.
inline std::u16string HeartbeatLockFilePath(const std::u16string& heartbeat_path) {
  const size_t separator = heartbeat_path.find_last_of(u"/\\");
  return (separator == std::u16string::npos ? std::u16string()
                                            : heartbeat_path.substr(0, separator + 1)) +
         u".heartbeat-locks";
}

// The byte of the lock file that stands for the heartbeat file named `file_name` (without its
// folder; on Windows upper-cased first, as the file system compares names, so that names that
// open one file take one byte): a 64-bit FNV-1a hash of its UTF-16 code units, low byte first,
// cut to 40 bits. Two heartbeat files that happen to share a byte only wait for each other.
inline uint64_t HeartbeatLockByte(const std::u16string& file_name) {
  uint64_t hash = 14695981039346656037ull;
  for (const char16_t unit : file_name) {
    for (const unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
  }
  return hash & ((uint64_t{1} << 40) - 1);
}

// HeartbeatFileLock
//
// A lock across processes (and across threads of one process) over one heartbeat file, held
// while the store reads the file, changes the record and writes it back, so that two copies of
// the program never drop each other's entries. It is a lock on the heartbeat file's byte of the
// folder's lock file (HeartbeatLockFilePath, HeartbeatLockByte), not on the heartbeat file,
// which the store replaces with every write:
// - Windows: LockFileEx on that byte, the lock file opened for reading and shared for reading
//   and writing but not for deletion, so it cannot be renamed or removed while anyone holds it
//   open. A byte-range lock has no name in any namespace: no other program can make an object
//   that stands for it, and it works across sessions (the same user signed in twice) as the
//   file does.
// - POSIX: an open file description lock (fcntl F_OFD_SETLK) on that byte, the lock file
//   opened with O_CLOEXEC so that no child the process starts keeps the lock. Should the lock
//   file be removed and made anew while the lock was being granted, the holder sees that the
//   path no longer names the file it locked and locks the new one.
// The lock belongs to the open file, not to a name: whatever another process does with the
// lock file without locking it (holding it open, reading or writing it) changes nothing. The
// operating system releases the lock when its holder dies, so a killed copy never blocks the
// others.
//
// Construction waits at most `wait_ms` milliseconds for the lock (polling every 1 to 10 ms);
// destruction releases it. status() tells the outcome: kTimedOut when another holder kept it
// (Windows: or another program keeps the lock file open without sharing it) for the whole
// wait; kUnavailable when no lock file could be opened or created (the folder is missing, the
// path is empty, the system refused the lock). The caller writes only under kLocked: on
// anything else it skips the cycle and tries again at its next chance.
//
// Owned by the scope that holds the lock; acquired and released on the same thread.
class HeartbeatFileLock {
 public:
  enum class Status { kLocked, kTimedOut, kUnavailable };

  HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms);
  ~HeartbeatFileLock();

  HeartbeatFileLock(const HeartbeatFileLock&) = delete;
  HeartbeatFileLock& operator=(const HeartbeatFileLock&) = delete;

  Status status() const { return status_; }

 private:
  // The open lock file (a handle or a descriptor) and its lock, owned: closing it releases the
  // lock on every path. Defined by each platform's file.
  class LockedFile;

  std::unique_ptr<LockedFile> locked_;  // set only under kLocked
  Status status_;
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_FILE_LOCK_H_
