#ifndef SCHEDULER_CALLBACK_H_
#define SCHEDULER_CALLBACK_H_

#include <functional>

namespace cairn {
namespace callback {

// Callback
//
// A unit of work handed to the scheduler. The scheduler owns it (shared between the queued copies
// of a repeating request) and calls Run on its worker thread; it is destroyed on whichever thread
// drops the last reference.
class Callback {
 public:
  virtual ~Callback();
  virtual void Run() = 0;
};

// CallbackStdFunction
//
// Wraps a std::function. Run on an empty function throws std::bad_function_call.
class CallbackStdFunction : public Callback {
 public:
  explicit CallbackStdFunction(std::function<void()> function);
  void Run() override;

 private:
  std::function<void()> function_;
};

}  // namespace callback
}  // namespace cairn

#endif  // SCHEDULER_CALLBACK_H_
