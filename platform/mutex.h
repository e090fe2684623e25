#ifndef PLATFORM_MUTEX_H_
#define PLATFORM_MUTEX_H_

#include <cstdint>

namespace cairn {

// Mutex
//
// A lock backed by a kernel object. Recursive mode (bit 0 of `mode` set) uses an OS mutex: the
// owning thread may acquire it again, and each acquisition needs its own release. Non-recursive
// mode uses a semaphore of count 1 and maximum 1: a second acquisition by the same thread blocks,
// and any thread may release it.
//
// A failed wait is a broken invariant: it reports the lock-failure text (lock_failure.h), which
// under the default log sink ends the process.
//
// Owned by value; neither copied nor moved. Safe to use from any thread.
class Mutex {
 public:
  enum Mode : int32_t { kModeNonRecursive = 0, kModeRecursive = 1 };

  explicit Mutex(int32_t mode = kModeRecursive);
  ~Mutex();  // Closes the handle without releasing anything.

  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Returns when the calling thread holds the lock.
  void Acquire();
  // Recursive mode releases the OS mutex; non-recursive mode adds one to the semaphore (at most
  // up to 1). The outcome is not examined.
  void Release();

  int32_t mode() const { return mode_; }

 private:
  void* handle_;  // OS object; its type is private to the backend.
  int32_t mode_;
};

// ScopedMutexLock
//
// Acquires `mutex` on construction and releases it on destruction.
class ScopedMutexLock {
 public:
  explicit ScopedMutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Acquire(); }
  ~ScopedMutexLock() { mutex_.Release(); }

  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace cairn

#endif  // PLATFORM_MUTEX_H_
