#ifndef EMBEDDING_ENGINE_TASK_RUNNER_H_
#define EMBEDDING_ENGINE_TASK_RUNNER_H_

#include <windows.h>

#include <deque>
#include <functional>
#include <map>

namespace orvane_engine {

// TaskRunner
//
// Runs closures later on the main thread, from inside the message loop's dispatch, through a
// message-only window of its own. Tasks run in the order they were posted; a delayed task runs
// once its timer fires. Destroying the runner drops every task that has not run.
//
// Main thread only (the thread that created it). A task may destroy the runner that runs it:
// nothing of the runner is touched after a task returns.
class TaskRunner {
 public:
  TaskRunner();
  ~TaskRunner();

  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Runs `task` once, after the messages already queued.
  void PostTask(std::function<void()> task);

  // Runs `task` once, `delay_ms` milliseconds from now (or later, when the loop is busy).
  void PostDelayedTask(std::function<void()> task, unsigned delay_ms);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_id_ = 1;
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_TASK_RUNNER_H_
