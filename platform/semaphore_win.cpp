// Semaphore over an unnamed Win32 semaphore (count 0, maximum 2147483647).
#include <windows.h>

#include "platform/semaphore.h"

namespace cairn {

// The semaphore is unnamed and starts at count 0, so the first wait blocks until a Post.
Semaphore::Semaphore() : handle_(CreateSemaphoreA(nullptr, 0, kMaximumCount, nullptr)) {}

Semaphore::~Semaphore() { CloseHandle(static_cast<HANDLE>(handle_)); }

// Raises the count by one, releasing one waiter; with none waiting, the count keeps it for a later
// wait.
void Semaphore::Post() { ReleaseSemaphore(static_cast<HANDLE>(handle_), 1, nullptr); }

void Semaphore::Wait() { WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE); }

// False covers a timeout and a failed wait alike; 0xFFFFFFFF equals INFINITE and never times out.
bool Semaphore::TimedWait(uint32_t milliseconds) {
  return WaitForSingleObject(static_cast<HANDLE>(handle_), milliseconds) == WAIT_OBJECT_0;
}

}  // namespace cairn
