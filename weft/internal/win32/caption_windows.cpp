/*
 * Draws the minimize, maximize and close buttons of a custom title bar as a child window at the
 * top-right of its owner, and acts on them. Hit testing reports the system's button codes for
 * enabled buttons, while presses and releases (with mouse capture) become WM_SYSCOMMAND posts to
 * the owner. Painting goes straight to the window DC, or, when the owner has no redirection
 * surface, into a top-down 32-bit DIB handed to the backend's composition. The bar is routed
 * through CreateParams at creation and unrouted before its window is destroyed; hover_ and
 * pressed_ hold button indices, -1 for none.
 */
#include <windows.h>
// After windows.h:
#include <windowsx.h>

#include "weft/internal/platform/placement.h"
#include "weft/internal/win32/composition_windows.h"
#include "weft/internal/win32/window_windows.h"

namespace weft::win32 {
namespace {

struct rgb {
  int r, g, b;
};

// `over` at `alpha` (0–255) on `under`.
rgb blend(rgb under, rgb over, int alpha) {
  // Rounds to the nearest value: under 255, over 0 at alpha 26 gives (255·229 + 127) / 255 = 229.
  auto mix = [&](int u, int o) { return (u * (255 - alpha) + o * alpha + 127) / 255; };
  return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

COLORREF ref(rgb c) { return RGB(c.r, c.g, c.b); }

void fill(HDC dc, const RECT& r, rgb c) {
  // A brush is made and deleted for each fill.
  HBRUSH b = CreateSolidBrush(ref(c));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

std::unique_ptr<CaptionBar> CaptionBar::Create(Backend* backend, Win32Window* owner) {
  std::unique_ptr<CaptionBar> c(new CaptionBar(backend, owner));
  // The creation parameters route the handle at WM_NCCREATE, so the bar handles messages before
  // hwnd_ is assigned below.
  CreateParams cp{TargetKind::kCaption, c.get()};
  c->hwnd_ = CreateWindowExW(0, L"WeftCaption", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             0, 0, owner->Hwnd(), nullptr, backend->Instance(), &cp);
  if (!c->hwnd_) return nullptr;
  // Joined before Layout sizes the window, so the first paint composes.
  if (owner->NoRedirection()) backend->Composition().join(c.get());
  c->Layout();
  return c;
}

CaptionBar::CaptionBar(Backend* backend, Win32Window* owner) : backend_(backend), owner_(owner) {}

CaptionBar::~CaptionBar() {
  // The compositor goes before the bar leaves the composition, and the handle is unrouted before
  // DestroyWindow so destruction messages no longer reach this object.
  compositor_.reset();
  backend_->Composition().leave(this);
  if (hwnd_ && IsWindow(hwnd_)) {
    backend_->Unroute(hwnd_);
    DestroyWindow(hwnd_);
  }
}

std::vector<CaptionBar::Button> CaptionBar::Buttons() const {
  LONG_PTR style = GetWindowLongPtrW(owner_->Hwnd(), GWL_STYLE);
  // With neither box the bar shows close only; with one of them all three show and the missing one
  // is drawn disabled.
  if (!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) return {Button::kClose};
  return {Button::kMinimize, Button::kMaximize, Button::kClose};
}

bool CaptionBar::enabled(Button b) const {
  LONG_PTR style = GetWindowLongPtrW(owner_->Hwnd(), GWL_STYLE);
  switch (b) {
    case Button::kMinimize:
      return style & WS_MINIMIZEBOX;
    case Button::kMaximize:
      return style & WS_MAXIMIZEBOX;
    case Button::kClose:
      return owner_->Options().Closable;
  }
  return false;
}

void CaptionBar::Layout() {
  int dpi = static_cast<int>(WindowDpi(owner_->Hwnd()));
  int bw = platform::DipsToPixels(dpi, 46);
  // Height comes from the owner's title bar height in DIPs, 32 when unset; each button is 46 DIPs
  // wide.
  int tbh = owner_->Options().TitleBarHeight > 0 ? owner_->Options().TitleBarHeight : 32;
  int h = platform::DipsToPixels(dpi, tbh);
  int w = bw * static_cast<int>(Buttons().size());
  RECT rc;
  GetClientRect(owner_->Hwnd(), &rc);
  // Flush with the right edge and top of the owner's client area, above its siblings.
  SetWindowPos(hwnd_, HWND_TOP, rc.right - w, 0, w, h, SWP_NOACTIVATE);
}

void CaptionBar::SetAlternativeCloseColor(bool on) {
  if (alternativeClose_ == on) return;
  alternativeClose_ = on;
  Invalidate();
}

void CaptionBar::Invalidate() { InvalidateRect(hwnd_, nullptr, FALSE); }

int CaptionBar::buttonAt(POINT p) const {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  if (p.x < 0 || p.y < 0 || p.x >= rc.right || p.y >= rc.bottom) return -1;
  int n = static_cast<int>(Buttons().size());
  int bw = n ? rc.right / n : 0;
  if (bw <= 0) return -1;
  // Leftover pixels of an uneven split go to the last button: width 140 with three buttons gives
  // cells of 46, so x = 139 gives 3, clamped to 2.
  int i = p.x / bw;
  return i < n ? i : n - 1;
}

void CaptionBar::press(int index) {
  pressed_ = index;
  // Capture makes the release arrive here even when the pointer has left the bar.
  if (GetCapture() != hwnd_) SetCapture(hwnd_);
  Invalidate();
}

void CaptionBar::release(POINT client) {
  int was = pressed_;
  pressed_ = -1;
  if (GetCapture() == hwnd_) ReleaseCapture();
  Invalidate();
  int at = buttonAt(client);
  // A release acts only over the same button that was pressed; dragging off it cancels.
  if (was < 0 || at != was) return;
  Button b = Buttons()[static_cast<size_t>(at)];
  if (!enabled(b)) return;
  WPARAM cmd = b == Button::kMinimize     ? SC_MINIMIZE
               : b == Button::kClose      ? SC_CLOSE
               : IsZoomed(owner_->Hwnd()) ? SC_RESTORE
                                          : SC_MAXIMIZE;
  // Posted: closing may destroy this very window.
  PostMessageW(owner_->Hwnd(), WM_SYSCOMMAND, cmd, 0);
}

void CaptionBar::freeCompositor() { compositor_.reset(); }

void CaptionBar::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT rc;
  GetClientRect(hwnd_, &rc);
  if (owner_->NoRedirection()) {
    compose(rc);
  } else {
    draw(dc, rc);
  }
  EndPaint(hwnd_, &ps);
}

void CaptionBar::compose(const RECT& rc) {
  // Nothing is composed for an empty client area.
  const int w = rc.right, h = rc.bottom;
  if (w <= 0 || h <= 0) return;
  BITMAPINFO bi{};
  // A negative height makes the DIB top-down, so rows run from the top with a stride of w × 4
  // bytes.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    draw(mem, rc);
    // GDI may batch drawing; the flush makes sure the bits are written before they are read.
    GdiFlush();
    // GDI leaves the alpha bytes at 0; the bar is opaque.
    std::span<uint8_t> px(static_cast<uint8_t*>(bits), static_cast<size_t>(w) * h * 4);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    composeRows(backend_->Composition(), this, compositor_, hwnd_, px, w * 4, w, h);
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
}

void CaptionBar::draw(HDC dc, const RECT& rc) {
  bool dark = backend_->Theme().IsDark();
  rgb bg = dark ? rgb{32, 32, 32} : rgb{255, 255, 255};
  // The owner's background, when set, overrides the theme colour.
  if (auto b = owner_->Background()) bg = {b->R, b->G, b->B};
  rgb glyph = dark ? rgb{255, 255, 255} : rgb{0, 0, 0};
  bool active = GetActiveWindow() == owner_->Hwnd();
  int dpi = static_cast<int>(WindowDpi(owner_->Hwnd()));
  // One pixel of stroke per 96 DPI, never less than one; the glyph box is 10 DIPs square.
  int stroke = dpi / 96 > 1 ? dpi / 96 : 1;
  int size = platform::DipsToPixels(dpi, 10);
  auto buttons = Buttons();
  int bw = buttons.empty() ? 0 : rc.right / static_cast<int>(buttons.size());
  fill(dc, rc, bg);
  for (size_t i = 0; i < buttons.size(); ++i) {
    Button b = buttons[i];
    RECT cell{static_cast<LONG>(i) * bw, 0, static_cast<LONG>(i + 1) * bw, rc.bottom};
    bool on = enabled(b);
    bool hovered = on && hover_ == static_cast<int>(i);
    // The pressed look shows only while the pointer is still over the pressed button, matching
    // when release acts.
    bool pressed = on && pressed_ == static_cast<int>(i) && hovered;
    rgb back = bg;
    rgb ink;
    if (b == Button::kClose && hovered) {
      rgb red = alternativeClose_ ? rgb{0xC4, 0x2B, 0x1C} : rgb{0xE8, 0x11, 0x23};
      // Pressing close blends the red at 204/255 over the background, darkening or lightening it
      // toward the bar.
      back = pressed ? blend(bg, red, 204) : red;
      ink = {255, 255, 255};
    } else {
      // Hover tints the cell with the glyph colour: 26/255 hovered, 51/255 pressed; on white that
      // makes 229 and 204.
      if (hovered) back = blend(bg, glyph, pressed ? 51 : 26);
      // Ink fades for disabled buttons and inactive windows; e.g. light theme, active, hovered:
      // back 229, alpha 228 gives ink 24.
      int alpha = !on ? 92 : !active ? 114 : dark ? 255 : 228;
      ink = blend(back, glyph, alpha);
    }
    // The whole bar was filled with bg already, so only a changed cell is filled again.
    if (back.r != bg.r || back.g != bg.g || back.b != bg.b) fill(dc, cell, back);

    HPEN pen = CreatePen(PS_SOLID, stroke, ref(ink));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
    int l = cx - size / 2, t = cy - size / 2;
    switch (b) {
      case Button::kMinimize:
        MoveToEx(dc, l, cy, nullptr);
        LineTo(dc, l + size, cy);
        break;
      case Button::kMaximize:
        if (IsZoomed(owner_->Hwnd())) {
          // Zoomed: the restore glyph, a front square shifted down and left by a fifth, with the
          // outline of a second square behind it.
          int d = size / 5;
          Rectangle(dc, l, t + d, l + size - d, t + size);
          MoveToEx(dc, l + d, t + d, nullptr);
          LineTo(dc, l + d, t);
          LineTo(dc, l + size, t);
          LineTo(dc, l + size, t + size - d);
          LineTo(dc, l + size - d, t + size - d);
        } else {
          Rectangle(dc, l, t, l + size, t + size);
        }
        break;
      case Button::kClose:
        MoveToEx(dc, l, t, nullptr);
        // LineTo leaves out its end point, so each diagonal runs one pixel further to reach the
        // box's corner.
        LineTo(dc, l + size + 1, t + size + 1);
        MoveToEx(dc, l + size, t, nullptr);
        LineTo(dc, l - 1, t + size + 1);
        break;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
}

bool CaptionBar::HandleMessage(HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &p);
      int i = buttonAt(p);
      result = HTCLIENT;
      // Disabled buttons and points outside the buttons stay HTCLIENT, so the system gives them no
      // button behaviour.
      if (i >= 0) {
        Button b = Buttons()[static_cast<size_t>(i)];
        if (enabled(b)) {
          result = b == Button::kMinimize   ? HTMINBUTTON
                   : b == Button::kMaximize ? HTMAXBUTTON
                                            : HTCLOSE;
        }
      }
      return true;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // Non-client mouse messages carry screen coordinates; client ones carry client coordinates.
      if (msg == WM_NCMOUSEMOVE) ScreenToClient(hwnd_, &p);
      int i = buttonAt(p);
      if (!tracking_) {
        // Leave tracking is asked once per entry, for the non-client area when the move came from
        // it; tracking_ is cleared again when the leave arrives.
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | (msg == WM_NCMOUSEMOVE ? TME_NONCLIENT : 0u), hwnd_,
                          0};
        tracking_ = TrackMouseEvent(&t);
      }
      if (i != hover_) {
        hover_ = i;
        Invalidate();
      }
      result = 0;
      return true;
    }
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
      tracking_ = false;
      // While a button is held, the hover stays, so returning over it still shows it pressed.
      if (pressed_ < 0 && hover_ >= 0) {
        hover_ = -1;
        Invalidate();
      }
      result = 0;
      return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    // Double clicks count as presses, so quick repeated clicks on the bar each act.
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK) ScreenToClient(hwnd_, &p);
      int i = buttonAt(p);
      if (i >= 0) press(i);
      result = 0;
      return true;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (msg == WM_NCLBUTTONUP) ScreenToClient(hwnd_, &p);
      release(p);
      result = 0;
      return true;
    }
    case WM_CAPTURECHANGED:
      // Taking the capture again (a second press) is no loss of it.
      if (pressed_ >= 0 && reinterpret_cast<HWND>(lp) != hwnd_) {
        pressed_ = -1;
        Invalidate();
      }
      // Not consumed, so the default procedure also sees the change.
      return false;
    case WM_PAINT:
      paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // Painting covers the whole client area, so the background erase is skipped.
      result = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace weft::win32
