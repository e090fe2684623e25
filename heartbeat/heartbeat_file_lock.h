#ifndef HEARTBEAT_HEARTBEAT_FILE_LOCK_H_
#define HEARTBEAT_HEARTBEAT_FILE_LOCK_H_

#include <cstdint>
#include <string>

namespace cairn {
namespace heartbeat {

// HeartbeatFileLock
//
// A lock across processes (and across threads of one process) over one heartbeat file, held
// while the store reads the file, changes the record and writes it back, so that two copies of
// the program never drop each other's entries. The operating system releases it when its
// holder dies, so a crashed copy never blocks the others.
//
// Windows: a named mutex, "Local\cairn-heartbeat-lock-<v>-<i>", <v> the volume serial number
// and <i> the file index of the file the path opens (GetFileInformationByHandle). The lock
// belongs to the file as Windows sees it, not to the name as written: names that differ in
// case anywhere in Unicode ("Café", "CAFÉ"), a short name or a link to the file take the same
// lock. The store replaces the file by renaming a new one over it, which gives it a new
// index, so after the mutex is granted its holder checks that the path still opens the file
// it was named for, and takes the new file's lock otherwise. The session-local namespace
// covers the copies one user runs. Where file indexes are reused at once (under Wine they are
// inode numbers), a new file can for a moment share its lock's name with a file replaced by a
// holder that has not yet released it: a short needless wait, never two holders on one file.
// A mutex abandoned by a dead holder is taken over: the file itself is always whole (it is
// replaced in one step), so there is nothing to repair.
//
// POSIX: flock on the heartbeat file itself, so no other file is needed. The store replaces
// the file by renaming a new one over it, so after the lock is granted its holder checks that
// the path still names the file it locked, and locks the new one otherwise. The lock is
// advisory: it keeps the store's own writers apart and nothing else.
//
// Construction waits at most `wait_ms` milliseconds for the lock; destruction releases it.
// status() tells the outcome. kUnavailable means the lock itself could not be set up (the file
// is missing or cannot be opened; Windows: or no mutex could be created): the caller
// then goes on unlocked and its own open reports what is wrong with the file.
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
  intptr_t native_;  // POSIX: the locked descriptor; Windows: the mutex handle. -1 when none.
  Status status_;
};

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_HEARTBEAT_FILE_LOCK_H_
