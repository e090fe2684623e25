// Thread over pthread_create / pthread_join.
#include <pthread.h>

#include <system_error>

#include "platform/thread.h"

namespace cairn {
namespace {

struct StartData {
  Thread::Routine routine;
  void* argument;
};

void* RunRoutine(void* data) {
  // Copied to the stack and freed first, so the block is released even if the routine never
  // returns.
  StartData start = *static_cast<StartData*>(data);
  delete static_cast<StartData*>(data);
  start.routine(start.argument);
  return nullptr;
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(Routine routine, void* argument) {
  // On the heap because Start may return before the new thread reads it; RunRoutine frees it.
  auto* data = new StartData{routine, argument};
  auto* thread = new pthread_t;
  if (pthread_create(thread, nullptr, &RunRoutine, data) != 0) {
    // No thread started, so RunRoutine will not free the data and no Thread owns the id.
    delete thread;
    delete data;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::unique_ptr<Thread>(new Thread(thread));
}

Thread::~Thread() {
  // Null means Join has already reclaimed the thread.
  if (handle_ == nullptr) return;
  auto* thread = static_cast<pthread_t*>(handle_);
  pthread_detach(*thread);
  delete thread;
}

void Thread::Join() {
  auto* thread = static_cast<pthread_t*>(handle_);
  pthread_join(*thread, nullptr);
  delete thread;
  // Stops the destructor from detaching and deleting a second time.
  handle_ = nullptr;
}

}  // namespace cairn
