#include "view.h"

#include <algorithm>

#include "win_util.h"

namespace orvane_engine {
namespace {

constexpr wchar_t kViewClassName[] = L"ORVANE_ENGINE_VIEW";
constexpr wchar_t kHolderClassName[] = L"ORVANE_ENGINE_VIEW_HOLDER";
constexpr COLORREF kBackground = RGB(0x1e, 0x22, 0x2a);
constexpr COLORREF kHeaderColour = RGB(0xff, 0xd8, 0x66);
constexpr COLORREF kTextColour = RGB(0xe6, 0xe6, 0xe6);
constexpr int kMargin = 8;

void RegisterClasses(WNDPROC view_procedure, WNDPROC holder_procedure) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW view_class = {};
  view_class.cbSize = sizeof view_class;
  view_class.style = CS_HREDRAW | CS_VREDRAW;
  view_class.lpfnWndProc = view_procedure;
  view_class.hInstance = ThisModule();
  view_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  view_class.lpszClassName = kViewClassName;
  RegisterClassExW(&view_class);
  WNDCLASSEXW holder_class = {};
  holder_class.cbSize = sizeof holder_class;
  holder_class.lpfnWndProc = holder_procedure;
  holder_class.hInstance = ThisModule();
  holder_class.lpszClassName = kHolderClassName;
  RegisterClassExW(&holder_class);
  registered = true;
}

}  // namespace

std::unique_ptr<View> View::Create(int width, int height, std::function<void()> on_resize) {
  RegisterClasses(&View::WindowProc, &View::HolderProc);
  std::unique_ptr<View> view(new View(std::move(on_resize)));
  view->holder_ = CreateWindowExW(0, kHolderClassName, L"", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0,
                                  std::max(width, 1), std::max(height, 1), nullptr, nullptr,
                                  ThisModule(), nullptr);
  if (view->holder_ == nullptr) return nullptr;
  CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                  std::max(width, 0), std::max(height, 0), view->holder_, nullptr, ThisModule(),
                  view.get());
  if (view->window_ == nullptr) return nullptr;
  return view;
}

View::~View() {
  ReleaseSurface();
  if (window_ != nullptr) DestroyWindow(window_);  // WM_NCDESTROY clears window_
  if (holder_ != nullptr) DestroyWindow(holder_);
}

SIZE View::ClientSize() const {
  RECT client = {};
  if (window_ != nullptr) GetClientRect(window_, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

void View::Render(const std::vector<std::string>& header,
                  const std::vector<std::string>& activity) {
  if (window_ == nullptr) return;
  const SIZE size = ClientSize();
  HDC screen = GetDC(window_);
  if (surface_ == nullptr || size.cx != surface_size_.cx || size.cy != surface_size_.cy) {
    ReleaseSurface();
    surface_ =
        CreateCompatibleBitmap(screen, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
    surface_size_ = size;
  }
  HDC target = CreateCompatibleDC(screen);
  ReleaseDC(window_, screen);
  HGDIOBJ old_bitmap = SelectObject(target, surface_);
  HGDIOBJ old_font = SelectObject(target, GetStockObject(DEFAULT_GUI_FONT));

  RECT all = {0, 0, size.cx, size.cy};
  HBRUSH background = CreateSolidBrush(kBackground);
  FillRect(target, &all, background);
  DeleteObject(background);
  SetBkMode(target, TRANSPARENT);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(target, &metrics);
  const int line_height = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);

  int y = kMargin;
  auto draw_line = [&](const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    RECT line = {kMargin, y, size.cx - kMargin, y + line_height};
    DrawTextW(target, wide.c_str(), static_cast<int>(wide.size()), &line,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    y += line_height;
  };
  SetTextColor(target, kHeaderColour);
  for (const std::string& text : header) draw_line(text);
  y += line_height / 2;
  SetTextColor(target, kTextColour);
  const int room = std::max<int>(0, (size.cy - kMargin - y) / line_height);
  const size_t shown = std::min(activity.size(), static_cast<size_t>(room));
  for (size_t i = activity.size() - shown; i < activity.size(); ++i) draw_line(activity[i]);

  SelectObject(target, old_font);
  SelectObject(target, old_bitmap);
  DeleteDC(target);
  InvalidateRect(window_, nullptr, FALSE);
}

void View::Paint() {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(window_, &paint);
  if (surface_ != nullptr) {
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old_bitmap = SelectObject(source, surface_);
    BitBlt(target, 0, 0, surface_size_.cx, surface_size_.cy, source, 0, 0, SRCCOPY);
    SelectObject(source, old_bitmap);
    DeleteDC(source);
  } else {
    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(target, &paint.rcPaint, background);
    DeleteObject(background);
  }
  EndPaint(window_, &paint);
}

void View::ReleaseSurface() {
  if (surface_ != nullptr) DeleteObject(surface_);
  surface_ = nullptr;
  surface_size_ = SIZE{0, 0};
}

LRESULT CALLBACK View::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* view = static_cast<View*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    view->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_SIZE:
      if (view->on_resize_) view->on_resize_();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the surface covers the whole client area
    case WM_PAINT:
      view->Paint();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      view->window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK View::HolderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The holder is never shown; a close request sent to it (the view not yet attached) is
  // ignored rather than destroying the view.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvane_engine
