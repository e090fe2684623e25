// Semaphore over a pthread mutex and a condition variable on CLOCK_MONOTONIC, so that a
// TimedWait is not stretched or cut short when the wall clock is changed.
#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "platform/semaphore.h"

namespace cairn {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

struct CountingSemaphore {
  pthread_mutex_t mutex;
  pthread_cond_t posted;  // Signalled on every successful Post.
  int32_t count;          // 0 .. Semaphore::kMaximumCount. Guarded by mutex.
};

CountingSemaphore* Get(void* handle) { return static_cast<CountingSemaphore*>(handle); }

timespec DeadlineAfter(uint32_t milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

}  // namespace

Semaphore::Semaphore() {
  auto* semaphore = new CountingSemaphore;
  pthread_mutex_init(&semaphore->mutex, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&semaphore->posted, &attributes);
  pthread_condattr_destroy(&attributes);
  semaphore->count = 0;
  handle_ = semaphore;
}

Semaphore::~Semaphore() {
  CountingSemaphore* semaphore = Get(handle_);
  pthread_cond_destroy(&semaphore->posted);
  pthread_mutex_destroy(&semaphore->mutex);
  delete semaphore;
}

void Semaphore::Post() {
  CountingSemaphore* semaphore = Get(handle_);
  pthread_mutex_lock(&semaphore->mutex);
  if (semaphore->count < kMaximumCount) {  // At the maximum a Post is refused.
    ++semaphore->count;
    pthread_cond_signal(&semaphore->posted);
  }
  pthread_mutex_unlock(&semaphore->mutex);
}

void Semaphore::Wait() { TimedWait(kInfinite); }

bool Semaphore::TimedWait(uint32_t milliseconds) {
  CountingSemaphore* semaphore = Get(handle_);
  const bool forever = milliseconds == kInfinite;
  // A zero-time wait only tests and takes: a timed wait on an expired deadline would still cost
  // a kernel timer (tens of microseconds of timer slack), and the scheduler drains its wake
  // signal with such waits.
  const timespec deadline =
      forever || milliseconds == 0 ? timespec{} : DeadlineAfter(milliseconds);
  pthread_mutex_lock(&semaphore->mutex);
  while (semaphore->count == 0) {
    if (milliseconds == 0) {
      pthread_mutex_unlock(&semaphore->mutex);
      return false;
    }
    if (forever) {
      pthread_cond_wait(&semaphore->posted, &semaphore->mutex);
    } else if (pthread_cond_timedwait(&semaphore->posted, &semaphore->mutex, &deadline) ==
                   ETIMEDOUT &&
               semaphore->count == 0) {
      pthread_mutex_unlock(&semaphore->mutex);
      return false;
    }
  }
  --semaphore->count;
  pthread_mutex_unlock(&semaphore->mutex);
  return true;
}

}  // namespace cairn
