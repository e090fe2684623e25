// Mutex over POSIX threads: a recursive pthread mutex in recursive mode; in non-recursive mode
// a binary semaphore (count 1, maximum 1) made of a pthread mutex and condition variable, so
// that any thread may release it.
#include <pthread.h>

#include "platform/lock_failure.h"
#include "platform/mutex.h"

namespace cairn {
namespace {

struct BinarySemaphore {
  pthread_mutex_t mutex;
  pthread_cond_t available;
  int32_t count;  // 0 or 1. Guarded by mutex.
};

pthread_mutex_t* NewRecursiveMutex() {
  auto* mutex = new pthread_mutex_t;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return mutex;
}

BinarySemaphore* NewBinarySemaphore() {
  auto* semaphore = new BinarySemaphore;
  pthread_mutex_init(&semaphore->mutex, nullptr);
  pthread_cond_init(&semaphore->available, nullptr);
  semaphore->count = 1;
  return semaphore;
}

// Takes the binary semaphore; false when a pthread call failed.
bool TakeBinarySemaphore(BinarySemaphore* semaphore) {
  if (pthread_mutex_lock(&semaphore->mutex) != 0) return false;
  bool ok = true;
  while (semaphore->count == 0) {
    if (pthread_cond_wait(&semaphore->available, &semaphore->mutex) != 0) {
      ok = false;
      break;
    }
  }
  if (ok) semaphore->count = 0;
  pthread_mutex_unlock(&semaphore->mutex);
  return ok;
}

void GiveBinarySemaphore(BinarySemaphore* semaphore) {
  pthread_mutex_lock(&semaphore->mutex);
  if (semaphore->count < 1) {  // Like a semaphore at its maximum: a surplus release is refused.
    semaphore->count = 1;
    pthread_cond_signal(&semaphore->available);
  }
  pthread_mutex_unlock(&semaphore->mutex);
}

}  // namespace

Mutex::Mutex(int32_t mode) : handle_(nullptr), mode_(mode) {
  if (mode_ & kModeRecursive) {
    handle_ = NewRecursiveMutex();
  } else {
    handle_ = NewBinarySemaphore();
  }
}

Mutex::~Mutex() {
  if (mode_ & kModeRecursive) {
    auto* mutex = static_cast<pthread_mutex_t*>(handle_);
    pthread_mutex_destroy(mutex);
    delete mutex;
  } else {
    auto* semaphore = static_cast<BinarySemaphore*>(handle_);
    pthread_cond_destroy(&semaphore->available);
    pthread_mutex_destroy(&semaphore->mutex);
    delete semaphore;
  }
}

void Mutex::Acquire() {
  bool ok;
  if (TakeInjectedLockWaitFailure()) {
    ok = false;
  } else if (mode_ & kModeRecursive) {
    ok = pthread_mutex_lock(static_cast<pthread_mutex_t*>(handle_)) == 0;
  } else {
    ok = TakeBinarySemaphore(static_cast<BinarySemaphore*>(handle_));
  }
  if (!ok) ReportLockWaitFailure();
}

void Mutex::Release() {
  if (mode_ & kModeRecursive) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(handle_));
  } else {
    GiveBinarySemaphore(static_cast<BinarySemaphore*>(handle_));
  }
}

}  // namespace cairn
