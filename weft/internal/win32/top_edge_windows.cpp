#include <windows.h>
// After windows.h:
#include <windowsx.h>

#include "weft/internal/platform/placement.h"
#include "weft/internal/win32/window_windows.h"

namespace weft::win32 {
namespace {

// The corners answer as diagonal sizing within this many DIPs of an end.
constexpr int kCornerDips = 16;

using metricsForDpi = int(WINAPI*)(int, UINT);

}  // namespace

int TopEdge::Thickness(int dpi) {
  static const metricsForDpi metrics = reinterpret_cast<metricsForDpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  if (metrics) {
    int h = metrics(SM_CYSIZEFRAME, static_cast<UINT>(dpi)) +
            metrics(SM_CXPADDEDBORDER, static_cast<UINT>(dpi));
    if (h > 0) return h;
  }
  return platform::DipsToPixels(dpi, 8);
}

std::unique_ptr<TopEdge> TopEdge::Create(Backend* backend, Win32Window* owner) {
  std::unique_ptr<TopEdge> e(new TopEdge(backend, owner));
  CreateParams cp{TargetKind::kTopEdge, e.get()};
  // Transparent: siblings below are painted first and are not clipped by the
  // strip, so the content stays visible under it; hit testing is unaffected.
  e->hwnd_ = CreateWindowExW(WS_EX_TRANSPARENT, L"WeftCaption", L"", WS_CHILD | WS_CLIPSIBLINGS, 0,
                             0, 0, 0, owner->Hwnd(), nullptr, backend->Instance(), &cp);
  if (!e->hwnd_) return nullptr;
  e->Layout();
  return e;
}

TopEdge::~TopEdge() {
  if (hwnd_ && IsWindow(hwnd_)) {
    backend_->Unroute(hwnd_);
    DestroyWindow(hwnd_);
  }
}

void TopEdge::Layout() {
  HWND top = owner_->Hwnd();
  if (!owner_->HasSizingBorder() || IsZoomed(top) || owner_->IsFullScreen()) {
    ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  RECT rc;
  GetClientRect(top, &rc);
  LONG right = rc.right;
  if (auto* c = owner_->Caption(); c && IsWindowVisible(c->Hwnd())) {
    RECT cr;
    GetWindowRect(c->Hwnd(), &cr);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&cr), 2);
    right = cr.left;
  }
  int h = Thickness(static_cast<int>(WindowDpi(top)));
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, right > 0 ? right : 0, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

LRESULT TopEdge::hitTest(POINT screen) const {
  HWND top = owner_->Hwnd();
  int corner = platform::DipsToPixels(static_cast<int>(WindowDpi(top)), kCornerDips);
  RECT strip, client;
  GetWindowRect(hwnd_, &strip);
  GetClientRect(top, &client);
  MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (screen.x < strip.left + corner) return HTTOPLEFT;
  // Only a strip that reaches the window's right edge has a right corner;
  // otherwise the caption buttons sit there.
  if (strip.right >= client.right && screen.x >= strip.right - corner) return HTTOPRIGHT;
  return HTTOP;
}

bool TopEdge::HandleMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_NCHITTEST:
      result = hitTest({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The window's own default handling starts the system sizing loop for
      // the border code the strip answered.
      result = SendMessageW(owner_->Hwnd(), msg, wp, lp);
      return true;
    default:
      return false;
  }
}

}  // namespace weft::win32
