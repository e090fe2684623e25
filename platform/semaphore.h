#ifndef PLATFORM_SEMAPHORE_H_
#define PLATFORM_SEMAPHORE_H_

#include <cstdint>

namespace cairn {

// Semaphore
//
// A counting semaphore backed by an unnamed OS semaphore whose count starts at 0 with maximum
// 2147483647. A Post beyond the maximum is refused by the OS and changes nothing.
//
// Owned by value or shared (std::shared_ptr) between the two sides of a hand-off; not copied.
// Safe to use from any thread.
class Semaphore {
 public:
  static constexpr int32_t kMaximumCount = 2147483647;

  Semaphore();
  ~Semaphore();  // Closes the handle.

  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds one to the count.
  void Post();
  // Takes one count, waiting without time limit.
  void Wait();
  // Takes one count if that is possible within `milliseconds`; returns false on time-out.
  // A wait of 0 only tests and takes. 0xFFFFFFFF waits without limit.
  bool TimedWait(uint32_t milliseconds);

 private:
  void* handle_;  // OS object; its type is private to the backend.
};

}  // namespace cairn

#endif  // PLATFORM_SEMAPHORE_H_
