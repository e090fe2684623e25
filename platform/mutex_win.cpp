// Mutex over Win32 kernel objects: a mutex in recursive mode, a semaphore of count 1 and
// maximum 1 in non-recursive mode.
#include <windows.h>

#include "platform/lock_failure.h"
#include "platform/mutex.h"

namespace cairn {

Mutex::Mutex(int32_t mode) : handle_(nullptr), mode_(mode) {
  // Creation results are not examined: a lock whose creation failed fails its first wait,
  // which is reported there.
  if (mode_ & kModeRecursive) {
    handle_ = CreateMutexA(nullptr, FALSE, nullptr);
  } else {
    handle_ = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  }
}

Mutex::~Mutex() { CloseHandle(static_cast<HANDLE>(handle_)); }

void Mutex::Acquire() {
  const DWORD ret = TakeInjectedLockWaitFailure()
                        ? WAIT_FAILED
                        : WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  if (ret != WAIT_OBJECT_0) ReportLockWaitFailure();
}

void Mutex::Release() {
  if (mode_ & kModeRecursive) {
    ReleaseMutex(static_cast<HANDLE>(handle_));
  } else {
    ReleaseSemaphore(static_cast<HANDLE>(handle_), 1, nullptr);
  }
}

}  // namespace cairn
