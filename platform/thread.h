#ifndef PLATFORM_THREAD_H_
#define PLATFORM_THREAD_H_

#include <memory>

namespace cairn {

// Thread
//
// One joinable OS thread running `routine(argument)`, started at once with the default stack
// size. The owner must call Join before destroying the object; destroying an unjoined thread
// detaches it.
class Thread {
 public:
  using Routine = void (*)(void* argument);

  // Starts the thread. On failure raises std::system_error (the standard thread-start error,
  // as std::thread does) and starts nothing.
  static std::unique_ptr<Thread> Start(Routine routine, void* argument);

  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits for the routine to return. REQUIRES: not called from the thread itself, once only.
  void Join();

 private:
  explicit Thread(void* handle) : handle_(handle) {}
  void* handle_;  // OS thread handle; its type is private to the backend.
};

}  // namespace cairn

#endif  // PLATFORM_THREAD_H_
