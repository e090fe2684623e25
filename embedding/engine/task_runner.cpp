/*
 * Keeps closures in the runner and uses window messages as wake-ups. PostTask pairs a queued
 * closure with one posted message, and PostDelayedTask pairs one with a timer whose id is its key
 * in the map. WindowProc finds the runner through the window's user data, takes out the matching
 * closure and runs it.
 */
#include "task_runner.h"

#include <utility>

#include "win_util.h"

namespace orvane_engine {
namespace {

constexpr wchar_t kClassName[] = L"ORVANE_ENGINE_TASK_RUNNER";
constexpr UINT kRunTaskMessage = WM_APP + 1;

void RegisterClassOnce(WNDPROC procedure) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ThisModule();
  window_class.lpszClassName = kClassName;
  // A failed registration leaves the flag false, so the next runner tries again.
  registered = RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

TaskRunner::TaskRunner() {
  RegisterClassOnce(&TaskRunner::WindowProc);
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(),
                            nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

TaskRunner::~TaskRunner() {
  if (window_ == nullptr) return;
  // Cleared first, so messages sent during DestroyWindow go to DefWindowProcW and not to a
  // half-destroyed runner.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  for (const auto& timer : timers_) KillTimer(window_, timer.first);
  DestroyWindow(window_);
}

void TaskRunner::PostTask(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  if (window_ != nullptr) PostMessageW(window_, kRunTaskMessage, 0, 0);
}

void TaskRunner::PostDelayedTask(std::function<void()> task, unsigned delay_ms) {
  if (window_ == nullptr) return;
  const UINT_PTR id = next_timer_id_++;
  timers_.emplace(id, std::move(task));
  SetTimer(window_, id, delay_ms == 0 ? USER_TIMER_MINIMUM : delay_ms, nullptr);
}

LRESULT CALLBACK TaskRunner::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* runner = reinterpret_cast<TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (runner != nullptr && message == kRunTaskMessage) {
    if (runner->tasks_.empty()) return 0;
    // Moved out and popped before the call: the task may post more tasks or destroy the queue that
    // held it.
    std::function<void()> task = std::move(runner->tasks_.front());
    runner->tasks_.pop_front();
    task();  // may destroy the runner
    return 0;
  }
  if (runner != nullptr && message == WM_TIMER) {
    // A Windows timer repeats until it is killed, so this makes it fire once.
    KillTimer(window, wparam);
    const auto found = runner->timers_.find(wparam);
    if (found == runner->timers_.end()) return 0;
    std::function<void()> task = std::move(found->second);
    runner->timers_.erase(found);
    task();  // may destroy the runner
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvane_engine
