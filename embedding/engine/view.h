#ifndef EMBEDDING_ENGINE_VIEW_H_
#define EMBEDDING_ENGINE_VIEW_H_

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane_engine {

// View
//
// The engine's view: a child window of a class of its own, created inside a hidden holder
// window of this library until the host moves it into its own window (SetParent). The engine
// renders each frame into the view's surface (an off-screen bitmap), whether or not the view is
// visible, and the view shows the last surface whenever Windows asks it to paint.
//
// Owned by the engine. Main thread only. When the host destroys the view's window itself (by
// destroying its parent first), the view notices and its frames go nowhere.
class View {
 public:
  // Creates the view at `width` x `height` physical pixels. `on_resize` runs whenever the
  // window's size changes (also during creation). Null when the window cannot be created.
  static std::unique_ptr<View> Create(int width, int height, std::function<void()> on_resize);
  ~View();

  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The view's window; null once it has been destroyed.
  HWND hwnd() const { return window_; }

  // The size of the view's client area.
  SIZE ClientSize() const;

  // Renders a frame: the `header` lines, then as many of the last `activity` lines as fit, into
  // the surface at the view's current size, and asks Windows to repaint the view from it. An
  // activity line wider than the view wraps onto indented rows (four rows at most, the last
  // cut with an ellipsis).
  void Render(const std::vector<std::string>& header, const std::vector<std::string>& activity);

 private:
  explicit View(std::function<void()> on_resize) : on_resize_(std::move(on_resize)) {}

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void ReleaseSurface();

  std::function<void()> on_resize_;
  HWND holder_ = nullptr;
  HWND window_ = nullptr;
  HBITMAP surface_ = nullptr;
  SIZE surface_size_ = {0, 0};
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_VIEW_H_
