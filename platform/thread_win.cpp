// Thread over the C runtime's _beginthreadex, so the runtime's per-thread state is set up.
#include <process.h>
#include <windows.h>

#include <system_error>

#include "platform/thread.h"

namespace cairn {
namespace {

struct StartData {
  Thread::Routine routine;
  void* argument;
};

unsigned __stdcall RunRoutine(void* data) {
  // The new thread owns the block: it copies both fields, then frees it before running the
  // routine, which may never return.
  StartData start = *static_cast<StartData*>(data);
  delete static_cast<StartData*>(data);
  start.routine(start.argument);
  return 0;
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(Routine routine, void* argument) {
  // Carries two values through the single pointer that _beginthreadex passes on, and must outlive
  // this call.
  auto* data = new StartData{routine, argument};
  const uintptr_t handle = _beginthreadex(nullptr, 0, &RunRoutine, data, 0, nullptr);
  if (handle == 0) {
    // RunRoutine will not run, so the block is freed here.
    delete data;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::unique_ptr<Thread>(new Thread(reinterpret_cast<void*>(handle)));
}

Thread::~Thread() {
  // Closing the handle does not stop the thread; it runs on without an owner.
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));  // Detaches.
}

void Thread::Join() {
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  // Marks the handle as closed, so the destructor does not close it again.
  handle_ = nullptr;
}

}  // namespace cairn
