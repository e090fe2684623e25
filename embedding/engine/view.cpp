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
// An activity line wider than the view wraps onto at most this many rows; its continuation rows
// are indented by kWrapIndentChars average character widths.
constexpr size_t kMaxRowsPerLine = 4;
constexpr int kWrapIndentChars = 4;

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

// Splits `text` into rows for `dc`'s font: the first at most `width` pixels wide, the others at
// most `width - indent`. A row breaks after a space in its second half when there is one, else
// between two characters (never inside a surrogate pair). The last of `max_rows` rows takes the
// rest of the text, for the caller to draw with an end ellipsis. Empty text is one empty row.
// REQUIRES: max_rows >= 1.
std::vector<std::wstring> WrapText(HDC dc, const std::wstring& text, int width, int indent,
                                   size_t max_rows) {
  std::vector<std::wstring> rows;
  size_t start = 0;
  while (start < text.size() && rows.size() + 1 < max_rows) {
    const int room = std::max(1, rows.empty() ? width : width - indent);
    const size_t left = text.size() - start;
    int fitted = 0;
    SIZE extent = {};
    if (!GetTextExtentExPointW(dc, text.c_str() + start, static_cast<int>(left), room, &fitted,
                               nullptr, &extent)) {
      break;
    }
    size_t fit = static_cast<size_t>(std::max(fitted, 0));
    if (fit >= left) break;
    if (fit == 0) fit = 1;  // a character wider than the row still takes a row of its own
    size_t end = start + fit;
    const size_t space = text.rfind(L' ', end - 1);
    if (space != std::wstring::npos && space >= start + fit / 2) {
      end = space + 1;
    } else if (IS_LOW_SURROGATE(text[end])) {
      end = fit > 1 ? end - 1 : end + 1;  // keep the pair together
    }
    rows.push_back(text.substr(start, end - start));
    start = end;
  }
  if (start < text.size() || rows.empty()) rows.push_back(text.substr(start));
  return rows;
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
  auto draw_row = [&](const std::wstring& text, int indent) {
    RECT row = {kMargin + indent, y, size.cx - kMargin, y + line_height};
    DrawTextW(target, text.c_str(), static_cast<int>(text.size()), &row,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    y += line_height;
  };
  SetTextColor(target, kHeaderColour);
  for (const std::string& text : header) draw_row(WideFromUtf8(text), 0);
  y += line_height / 2;
  SetTextColor(target, kTextColour);

  // The latest activity lines that fit whole, oldest first; the latest one at least partly.
  const int width = size.cx - 2 * kMargin;
  const int indent = kWrapIndentChars * std::max<int>(metrics.tmAveCharWidth, 1);
  const size_t room = static_cast<size_t>(std::max<int>(0, (size.cy - kMargin - y) / line_height));
  std::vector<std::vector<std::wstring>> shown;
  size_t rows = 0;
  for (auto line = activity.rbegin(); line != activity.rend() && rows < room; ++line) {
    std::vector<std::wstring> wrapped =
        WrapText(target, WideFromUtf8(*line), width, indent, kMaxRowsPerLine);
    if (rows + wrapped.size() > room) {
      if (!shown.empty()) break;
      wrapped.resize(room);
    }
    rows += wrapped.size();
    shown.push_back(std::move(wrapped));
  }
  for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
    for (size_t i = 0; i < line->size(); ++i) draw_row((*line)[i], i == 0 ? 0 : indent);
  }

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
