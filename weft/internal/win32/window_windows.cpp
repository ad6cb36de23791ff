/*
 * Creates the framework's Win32 top-level windows and the child surface that shows their content.
 * Win32Window::Create builds a window from its options, places it, and then adds the caption
 * buttons, the content surface and the top resize strip. HandleMessage turns window messages into
 * calls on the handler. Win32Surface keeps the top-level window cloaked, or holds back its show,
 * until the first frame is painted or composed. While the window cannot paint, it delivers frames
 * to the handler through posted tasks. Frames come back through PresentPixels, drawn with GDI or
 * copied into the shared composition. The two classes share state through the owner pointer: the
 * surface reads the window's handler, brush and redirection mode, and it calls ShowHeld when a
 * held show may go ahead.
 */
#include "weft/internal/win32/window_windows.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "weft/internal/platform/placement.h"
#include "weft/internal/win32/composition_windows.h"

namespace weft::win32 {
namespace {

// Posted to a surface when the compositor has shown its first frame.
constexpr UINT kMsgRevealComposed = WM_APP + 20;

constexpr DWORD kDarkModeAttribute = 20;      // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kCaptionColorAttribute = 35;  // DWMWA_CAPTION_COLOR
constexpr DWORD kColorNone = 0xFFFFFFFE;      // DWMWA_COLOR_NONE

// Lists every readable monitor with its full and work rectangles and its DPI, in pixels, for
// converting the option rectangle in place().
std::vector<platform::Monitor> monitors() {
  std::vector<platform::Monitor> out;
  // EnumDisplayMonitors calls the lambda once per monitor. The output vector travels through the
  // LPARAM, so the lambda captures nothing and converts to a plain callback.
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM lp) -> BOOL {
        MONITORINFO mi{sizeof mi};
        // A monitor whose info cannot be read is skipped without ending the enumeration.
        if (GetMonitorInfoW(m, &mi)) {
          auto* v = reinterpret_cast<std::vector<platform::Monitor>*>(lp);
          v->push_back(
              {{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom},
               {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom},
               static_cast<int>(MonitorDpi(m))});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

using adjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

}  // namespace

bool IsWindows11() {
  using rtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Computed on the first call and cached for the life of the process.
  static const bool is11 = [] {
    // RtlGetVersion is looked up by name at run time. When it is missing, fn is null and the
    // answer is false.
    auto fn = reinterpret_cast<rtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v{sizeof v};
    // Windows 11 still reports major version 10, so the build number decides. A failed call counts
    // as not Windows 11.
    return fn && fn(&v) == 0 && v.dwMajorVersion >= 10 && v.dwBuildNumber >= 22000;
  }();
  return is11;
}

// ---------------------------------------------------------------------------
// Top-level window

Win32Window::Win32Window(Backend* backend, const platform::WindowOptions& o,
                         platform::WindowHandler* h)
    : backend_(backend), options_(o), handler_(h) {
  hiddenTitleBar_ = o.HiddenTitleBar();
  // The brush is used to erase in WM_ERASEBKGND and fillUncovered. Its colour ignores alpha.
  // Without a Background, no brush exists and erasing is left to default processing.
  if (o.Background) {
    background_ = o.Background;
    brush_ = CreateSolidBrush(RGB(o.Background->R, o.Background->G, o.Background->B));
  }
}

Win32Window::~Win32Window() {
  // Cleared first, so messages sent during the DestroyWindow below, WM_DESTROY included, reach no
  // handler.
  handler_ = nullptr;  // the framework is done with this window
  topEdge_.reset();
  caption_.reset();
  surface_.reset();
  // destroyed_ is set by WM_DESTROY, so a window that was already closed is not destroyed twice.
  if (hwnd_ && !destroyed_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (brush_) DeleteObject(brush_);
}

base::Result<std::unique_ptr<platform::Window>> Win32Window::Create(
    Backend* backend, const platform::WindowOptions& o, platform::WindowHandler* handler) {
  std::unique_ptr<Win32Window> w(new Win32Window(backend, o, handler));
  // WS_CLIPCHILDREN keeps the window's own painting out of child windows such as the surface.
  DWORD style = WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
  // A fixed-size window loses both the sizing border and the maximise box.
  if (!o.Resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!o.Minimizable) style &= ~WS_MINIMIZEBOX;
  if (!o.Maximizable) style &= ~WS_MAXIMIZEBOX;
  // Only a frameless window with no shadow, no resizing and square corners becomes a plain popup.
  // Other frameless windows keep their frame styles, and handleNcCalcSize removes the frame from
  // the client area instead.
  if (o.Frameless && !o.HasShadow && !o.Resizable && o.CornerRadius < 1) {
    style = (style & ~WS_CAPTION) | WS_POPUP;
  }
  if (o.Panel) style &= ~WS_SYSMENU;
  DWORD ex = 0;
  // Panels have no system menu and stay above other windows. As tool windows they get no taskbar
  // button.
  if (o.Panel) ex |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (!o.Focusable) ex |= WS_EX_NOACTIVATE;
  // Per-pixel transparency needs the window composed without a redirection
  // surface, decided before it exists. Only when the composition device can
  // be made now: otherwise the window is an ordinary one and draws opaque
  // (the composition has logged why).
  if (o.Transparent && o.HasSurface && backend->Composition().device() != nullptr) {
    // Win32Surface::Create reads this flag and joins the composition instead of drawing with GDI.
    w->noRedirection_ = true;
    ex |= WS_EX_NOREDIRECTIONBITMAP;
  }

  w->owner_ = o.Owner ? static_cast<HWND>(o.Owner->Native()) : nullptr;
  // The creation data carries this object and its kind. Messages sent before CreateWindowExW
  // returns can then be routed to it.
  CreateParams cp{TargetKind::kWindow, w.get()};
  std::wstring title = base::Utf8ToWide(o.Title);
  w->hwnd_ =
      CreateWindowExW(ex, L"WeftWindow", title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, w->owner_, nullptr, backend->Instance(), &cp);
  // On failure the unique_ptr deletes the half-built window.
  if (!w->hwnd_) return base::Fail("weft: cannot create a window");
  HWND hwnd = w->hwnd_;
  // The position and size come from the options, not from the CW_USEDEFAULT values above.
  w->place();

  if (!o.Closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (o.AlwaysOnTop) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Only a partial opacity makes the window layered. For example, 0.5 gives alpha lround(127.5) =
  // 128. Values of 0 and 1 leave the window unlayered.
  if (o.Opacity > 0 && o.Opacity < 1) {
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(std::lround(255 * o.Opacity)), LWA_ALPHA);
  }
  if ((o.Frameless || w->hiddenTitleBar_) && o.HasShadow) {
    // A one-pixel frame in the client area keeps the system shadow, unless
    // a one-pixel border is drawn instead (frameless and sizable before
    // Windows 11, see WM_NCCALCSIZE).
    bool border = o.Frameless && !IsWindows11() && w->HasSizingBorder();
    // MARGINS run left, right, top, bottom. This gives one pixel at the top, or none when the
    // border is drawn instead.
    MARGINS m{0, 0, border ? 0 : 1, 0};
    DwmExtendFrameIntoClientArea(hwnd, &m);
    if (IsWindows11()) {
      // Keeps the system from drawing a caption colour in the extended frame.
      DWORD none = kColorNone;
      DwmSetWindowAttribute(hwnd, kCaptionColorAttribute, &none, sizeof none);
    }
  }
  if (w->hiddenTitleBar_ && !o.HideWindowButtons) {
    // Made before the surface, which raises the caption above itself when it is created. A failure
    // only logs, and the window goes on without its buttons.
    w->caption_ = CaptionBar::Create(backend, w.get());
    if (!w->caption_) {
      std::fprintf(stderr,
                   "weft: cannot create the window controls of a window with a hidden title bar\n");
    }
  }
  if (o.HasSurface) {
    w->surface_ = Win32Surface::Create(backend, w.get());
    if (!w->surface_) {
      // Cleared before DestroyWindow. WM_DESTROY then reports no Closed for a window the caller
      // never received, and the destructor does not destroy it again.
      w->handler_ = nullptr;
      w->destroyed_ = true;
      DestroyWindow(hwnd);
      return base::Fail("weft: cannot create the window's surface");
    }
  }
  if ((o.Frameless || w->hiddenTitleBar_) && w->HasSizingBorder()) {
    // Without the strip nothing at the top of the window would resize it:
    // the content covers the area where the frame used to be.
    w->topEdge_ = TopEdge::Create(backend, w.get());
  }
  // Sizes the surface, caption and strip to the client area now that all of them exist.
  w->fitChildren();
  w->ApplyTheme();
  // The owner stays disabled until reenableOwner runs from Close or WM_DESTROY.
  if (o.Modal && w->owner_) EnableWindow(w->owner_, FALSE);
  // Done last, so the style and placement it saves are the ones just built.
  if (o.FullScreen) w->SetFullScreen(true);
  return std::unique_ptr<platform::Window>(std::move(w));
}

void Win32Window::outerRect(RECT& r, int dpi) const {
  // Looked up once. Where AdjustWindowRectExForDpi is missing, the call without a DPI is used
  // instead.
  static const adjustForDpi adjust = reinterpret_cast<adjustForDpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  // The current styles are read back, so a frame removed in Create or by full screen is accounted
  // for.
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  if (adjust) {
    adjust(&r, style, FALSE, ex, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&r, style, FALSE, ex);
  }
}

void Win32Window::place() {
  const auto& o = options_;
  // Only a framed window grows a content size to a window size. Frameless and hidden-title-bar
  // windows use the size as given.
  bool framed = !o.Frameless && !hiddenTitleBar_;
  if (o.Center) {
    // Centring uses the primary monitor and its DPI, whatever position the options give.
    HMONITOR m = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    int dpi = static_cast<int>(MonitorDpi(m));
    RECT r{0, 0, platform::DipsToPixels(dpi, o.Width), platform::DipsToPixels(dpi, o.Height)};
    if (o.UseContentSize && framed) outerRect(r, dpi);
    MONITORINFO mi{sizeof mi};
    GetMonitorInfoW(m, &mi);
    platform::PixelRect work{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
    // Centred within the work area, so the taskbar is excluded.
    auto p = platform::CenterIn(work, r.right - r.left, r.bottom - r.top);
    SetWindowPos(hwnd_, nullptr, p.Left, p.Top, p.Width(), p.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Otherwise the DIP rectangle is converted using the monitor list and the system DPI.
  auto p = platform::DipRectToPixels(o.X, o.Y, o.Width, o.Height, monitors(),
                                     static_cast<int>(SystemDpi()));
  RECT r{p.Left, p.Top, p.Right, p.Bottom};
  if (o.UseContentSize && framed) {
    // The rectangle is the client area's; the frame goes around it.
    HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    outerRect(r, static_cast<int>(MonitorDpi(m)));
  }
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::fitChildren() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // The surface fills the client area. The caption and strip lay themselves out from the new size.
  if (surface_) {
    SetWindowPos(surface_->Hwnd(), nullptr, 0, 0, rc.right, rc.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (caption_) caption_->Layout();
  if (topEdge_) topEdge_->Layout();
}

// Reads the live style, so it follows the Resizable option and full-screen style changes.
bool Win32Window::HasSizingBorder() const {
  return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_THICKFRAME) != 0;
}

void Win32Window::ApplyTheme() {
  if (!hwnd_ || destroyed_) return;
  BOOL dark = backend_->Theme().IsDark() ? TRUE : FALSE;
  DwmSetWindowAttribute(hwnd_, kDarkModeAttribute, &dark, sizeof dark);
  // The caption buttons repaint in the new theme's colours.
  if (caption_) caption_->Invalidate();
}

void Win32Window::Show() {
  if (destroyed_) return;
  // While the surface holds the show, only the request is recorded (1 means activating). ShowHeld
  // repeats it after the reveal.
  if (surface_ && surface_->HoldShow()) {
    heldShow_ = 1;
    return;
  }
  bool visible = IsWindowVisible(hwnd_);
  // A window about to appear with its first frame already painted is uncloaked before ShowWindow,
  // so it appears with content.
  if (surface_ && surface_->Cloaked() && surface_->HasFirstFrame() && !visible) surface_->Uncloak();
  ShowWindow(hwnd_, options_.Maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  // Catches a window that was already visible, which the check before ShowWindow skips.
  if (surface_ && surface_->Cloaked() && surface_->HasFirstFrame()) surface_->Uncloak();
  SetForegroundWindow(hwnd_);
}

void Win32Window::ShowInactive() {
  if (destroyed_) return;
  if (surface_ && surface_->HoldShow()) {
    // A pending activating Show is not downgraded by a later ShowInactive.
    if (heldShow_ == 0) heldShow_ = 2;
    return;
  }
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}

void Win32Window::ShowHeld() {
  // Cleared before showing, so a Show that still has to hold can record itself again.
  const int held = heldShow_;
  heldShow_ = 0;
  if (held == 1) Show();
  if (held == 2) ShowInactive();
}
void Win32Window::Minimize() {
  if (!destroyed_) ShowWindow(hwnd_, SW_MINIMIZE);
}
void Win32Window::Maximize() {
  if (!destroyed_) ShowWindow(hwnd_, SW_MAXIMIZE);
}
void Win32Window::Unmaximize() {
  if (!destroyed_) ShowWindow(hwnd_, SW_RESTORE);
}
// A minimised window does not count as visible.
bool Win32Window::IsVisible() { return !destroyed_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }
bool Win32Window::IsMinimized() { return !destroyed_ && IsIconic(hwnd_); }
bool Win32Window::IsMaximized() { return !destroyed_ && IsZoomed(hwnd_); }
// Compares against the active window of the calling thread.
bool Win32Window::IsActive() { return !destroyed_ && GetActiveWindow() == hwnd_; }

void Win32Window::SetFullScreen(bool on) {
  // A repeated call with the same state does nothing. Otherwise the saved style and placement
  // would be overwritten with the full-screen ones.
  if (destroyed_ || on == fullScreen_) return;
  if (on && !options_.Fullscreenable) return;
  if (on) {
    savedStyle_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    GetWindowPlacement(hwnd_, &savedPlacement_);
    MONITORINFO mi{sizeof mi};
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
    // Set before the style and size change. WM_NCCALCSIZE and WM_WINDOWPOSCHANGING, sent during
    // those calls, then see full screen and leave the frame and size alone.
    fullScreen_ = true;
    // Without caption or borders, the popup covers the whole monitor rectangle, taskbar included.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (savedStyle_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowPos(hwnd_, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
                 mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    // Cleared before restoring, so the messages sent during the restore apply the frame and size
    // rules again.
    fullScreen_ = false;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, savedStyle_);
    SetWindowPlacement(hwnd_, &savedPlacement_);
    // SWP_FRAMECHANGED makes the system recompute the frame for the restored style.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  fitChildren();
}

void Win32Window::SetTitle(const std::string& title) {
  if (!destroyed_) SetWindowTextW(hwnd_, base::Utf8ToWide(title).c_str());
}

void Win32Window::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  background_ = platform::Rgba{r, g, b, a};
  HBRUSH old = brush_;
  // The new brush is made before the old one is deleted, so brush_ never holds a deleted handle.
  // Alpha is kept only in background_.
  brush_ = CreateSolidBrush(RGB(r, g, b));
  if (old) DeleteObject(old);
  if (destroyed_) return;
  // After its first frame, the surface uses the brush only through fillUncovered.
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (surface_) InvalidateRect(surface_->Hwnd(), nullptr, TRUE);
  if (caption_) caption_->Invalidate();
}

void Win32Window::SetIgnoreMouseEvents(bool ignore) {
  if (destroyed_) return;
  LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  if (ignore) {
    // WS_EX_TRANSPARENT together with WS_EX_LAYERED lets mouse input pass to the windows beneath.
    ex |= WS_EX_TRANSPARENT | WS_EX_LAYERED;
  } else {
    // Only WS_EX_TRANSPARENT is removed; the layered style and its alpha stay.
    ex &= ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT);
  }
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
  // Full alpha, so becoming layered does not change how the window looks.
  if (ignore) SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
}

void Win32Window::StartDrag() {
  if (destroyed_) return;
  // The capture moves to the move loop: that cancels no press.
  dragging_ = true;
  ReleaseCapture();
  // A caption press makes default processing run the system's modal move loop. SendMessageW
  // returns only when the drag ends, and Dragging() is true meanwhile.
  SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  dragging_ = false;
  // The move loop consumed the button release, so the input translation is told the buttons are
  // up. destroyed_ is checked again because the window can close during the loop.
  if (surface_ && !destroyed_) surface_->Input().releaseButtons();
}

void Win32Window::TitleBarDoubleClicked() {
  if (destroyed_) return;
  if (IsZoomed(hwnd_)) {
    ShowWindow(hwnd_, SW_RESTORE);
  } else if (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_MAXIMIZEBOX) {
    ShowWindow(hwnd_, SW_MAXIMIZE);
  }
}

platform::TitleBar Win32Window::GetTitleBar() {
  // Only a hidden title bar that shows buttons, outside full screen, reports a bar. All other
  // windows get the default value.
  if (destroyed_ || !hiddenTitleBar_ || options_.HideWindowButtons || fullScreen_) return {};
  int h = options_.TitleBarHeight > 0 ? options_.TitleBarHeight : 32;
  int buttons = caption_ ? static_cast<int>(caption_->Buttons().size()) : 0;
  // The height defaults to 32. The third value is 46 per caption button, e.g. 138 for three
  // buttons.
  return {h, 0, 46 * buttons, h};
}

void Win32Window::reenableOwner() {
  // Runs at most once, for a modal window with an owner. Both Close and WM_DESTROY call it.
  if (ownerReenabled_ || !options_.Modal || !owner_) return;
  ownerReenabled_ = true;
  bool wasForeground = GetForegroundWindow() == hwnd_;
  // The owner is enabled while this window still exists. It takes focus only if this window was in
  // front and the owner is shown and not minimised.
  EnableWindow(owner_, TRUE);
  if (wasForeground && IsWindowVisible(owner_) && !IsIconic(owner_)) SetFocus(owner_);
}

void Win32Window::Close() {
  if (destroyed_ || !hwnd_) return;
  reenableOwner();
  DestroyWindow(hwnd_);
}

bool Win32Window::handleNcCalcSize(WPARAM wp, LPARAM lp, LRESULT& result) {
  // Returns false, leaving the default frame, when wp is zero, in full screen, or for an ordinary
  // framed window.
  if (!wp || fullScreen_ || !(hiddenTitleBar_ || options_.Frameless)) return false;
  auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
  // A maximised window's frame extends past the monitor. Using the work area as the client keeps
  // the content on screen and off the taskbar.
  if (IsZoomed(hwnd_)) {
    MONITORINFO mi{sizeof mi};
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
    p->rgrc[0] = mi.rcWork;
    result = 0;
    return true;
  }
  if (HasSizingBorder()) {
    // Keeping the proposed top removes the caption that DefWindowProc would reserve, while its
    // side and bottom borders stay. On Windows 11 a hidden title bar keeps one pixel at the top.
    LONG top = p->rgrc[0].top;
    DefWindowProcW(hwnd_, WM_NCCALCSIZE, wp, lp);
    p->rgrc[0].top = top + ((hiddenTitleBar_ && IsWindows11()) ? 1 : 0);
    // Before Windows 11, a frameless window gives up one pixel on three sides for the border
    // Create mentions in place of the extended frame.
    if (options_.Frameless && !IsWindows11()) {
      p->rgrc[0].left += 1;
      p->rgrc[0].right -= 1;
      p->rgrc[0].bottom -= 1;
    }
  }
  // Without a sizing border the whole window rectangle is client area.
  result = 0;
  return true;
}

bool Win32Window::HandleMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_NCCALCSIZE:
      return handleNcCalcSize(wp, lp, result);
    case WM_CLOSE:
      // Destroyed only when the framework agrees (a close listener may refuse).
      if (handler_ && handler_->ShouldClose()) Close();
      result = 0;
      return true;
    case WM_DESTROY: {
      // The owner is re-enabled and destroyed_ is set before Closed. After Closed this object may
      // no longer exist.
      reenableOwner();
      destroyed_ = true;
      auto* h = handler_;
      handler_ = nullptr;
      if (h) h->Closed();  // last: the framework may retire this object
      result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      // Without a background brush, the default erasing runs.
      if (!brush_) return false;
      {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, brush_);
      }
      // Returning 1 tells the system the background is erased.
      result = 1;
      return true;
    case WM_SIZE: {
      // The children get the new size before any handler runs.
      fitChildren();
      // Example: going from maximised to minimised calls Minimized and Unmaximized, then sends a
      // kHidden surface event.
      State next = wp == SIZE_MINIMIZED   ? State::kMinimized
                   : wp == SIZE_MAXIMIZED ? State::kMaximized
                                          : State::kNormal;
      State prev = state_;
      state_ = next;
      if (handler_ && prev != next) {
        if (next == State::kMinimized) handler_->Minimized();
        if (prev == State::kMinimized) handler_->Restored();
        if (next == State::kMaximized) handler_->Maximized();
        if (prev == State::kMaximized) handler_->Unmaximized();
        if ((prev == State::kMinimized) != (next == State::kMinimized)) {
          platform::SurfaceEvent ev;
          ev.Kind = next == State::kMinimized ? platform::SurfaceEventKind::kHidden
                                              : platform::SurfaceEventKind::kShown;
          handler_->SurfaceEvent(ev);
        }
      }
      // Sent on every WM_SIZE, even when the state is unchanged.
      if (handler_) handler_->Resized();
      result = 0;
      return true;
    }
    case WM_MOVE:
      if (handler_) handler_->Moved();
      // Returns false so default processing still runs.
      return false;
    case WM_ACTIVATE:
      if (handler_) {
        // The low word of wp is the activation state. Anything except WA_INACTIVE means activated.
        if (LOWORD(wp) != WA_INACTIVE) {
          handler_->Focused();
        } else {
          handler_->Blurred();
        }
      }
      if (caption_) caption_->Invalidate();
      return false;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      // Limits in DIPs scale by the window's current DPI. A limit of zero or less keeps the
      // system's value.
      int dpi = static_cast<int>(WindowDpi(hwnd_));
      if (options_.MinWidth > 0)
        mm->ptMinTrackSize.x = platform::DipsToPixels(dpi, options_.MinWidth);
      if (options_.MinHeight > 0)
        mm->ptMinTrackSize.y = platform::DipsToPixels(dpi, options_.MinHeight);
      if (options_.MaxWidth > 0)
        mm->ptMaxTrackSize.x = platform::DipsToPixels(dpi, options_.MaxWidth);
      if (options_.MaxHeight > 0)
        mm->ptMaxTrackSize.y = platform::DipsToPixels(dpi, options_.MaxHeight);
      result = 0;
      return true;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // The window is being shown while still cloaked, so the safety timer starts.
      if ((pos->flags & SWP_SHOWWINDOW) && surface_ && surface_->Cloaked()) {
        surface_->StartRevealTimer();
      }
      // The size rules are skipped when the size is not changing and in full screen.
      if (!(pos->flags & SWP_NOSIZE) && !fullScreen_) {
        LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
        int dpi = static_cast<int>(WindowDpi(hwnd_));
        if ((style & WS_POPUP) && !(style & WS_THICKFRAME)) {
          // No sizing border, so WM_GETMINMAXINFO does not apply: clamp here.
          auto clamp = [&](int& v, int minDips, int maxDips) {
            if (minDips > 0) v = std::max(v, platform::DipsToPixels(dpi, minDips));
            if (maxDips > 0) v = std::min(v, platform::DipsToPixels(dpi, maxDips));
          };
          clamp(pos->cx, options_.MinWidth, options_.MaxWidth);
          clamp(pos->cy, options_.MinHeight, options_.MaxHeight);
        }
        // A maximised window is never larger than its monitor's work area.
        if (IsZoomed(hwnd_)) {
          MONITORINFO mi{sizeof mi};
          GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
          pos->cx = std::min<int>(pos->cx, mi.rcWork.right - mi.rcWork.left);
          pos->cy = std::min<int>(pos->cy, mi.rcWork.bottom - mi.rcWork.top);
        }
      }
      // Drops every move of a window that is not movable, programmatic moves included.
      if (!options_.Movable) pos->flags |= SWP_NOMOVE;
      return false;
    }
    case WM_DPICHANGED: {
      // lp holds the rectangle the system suggests for the new DPI.
      auto* r = reinterpret_cast<RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      fitChildren();
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Surface

std::unique_ptr<Win32Surface> Win32Surface::Create(Backend* backend, Win32Window* owner) {
  // If the class cannot be registered, Create fails and Win32Window::Create destroys the window.
  if (!backend->RegisterSurfaceClass()) return nullptr;
  std::unique_ptr<Win32Surface> s(new Win32Surface(backend, owner));
  RECT rc;
  GetClientRect(owner->Hwnd(), &rc);
  CreateParams cp{TargetKind::kSurface, s.get()};
  s->hwnd_ = CreateWindowExW(0, L"WeftSurface", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             rc.right, rc.bottom, owner->Hwnd(), nullptr, backend->Instance(), &cp);
  if (!s->hwnd_) return nullptr;
  // Copied from the owner, whose extended style is fixed when it is created.
  s->noRedirection_ = owner->NoRedirection();
  if (s->noRedirection_) backend->Composition().join(s.get());
  // Made after CreateWindowExW; until then handleInput ignores messages.
  s->inputSystem_ = std::make_unique<SurfaceInputSystem>(s->hwnd_, owner);
  s->input_ = std::make_unique<surfaceInput>(*s->inputSystem_);
  // No input method until a text input that takes one is focused.
  s->inputSystem_->imeAssociate(false);
  // Keep the caption buttons above the content.
  if (auto* c = owner->Caption()) {
    SetWindowPos(c->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  BOOL cloak = TRUE;
  // The top-level window is cloaked rather than hidden, so it can be shown and laid out while
  // nothing of it is seen.
  DwmSetWindowAttribute(owner->Hwnd(), DWMWA_CLOAK, &cloak, sizeof cloak);
  s->cloaked_ = true;
  // Asked back, a compositor that honours the cloak says the window is
  // cloaked by its application; one that cannot cloak fails or says no.
  DWORD cloaked = 0;
  s->cloakHonoured_ =
      SUCCEEDED(DwmGetWindowAttribute(owner->Hwnd(), DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
      cloaked != 0;
  return s;
}

Win32Surface::Win32Surface(Backend* backend, Win32Window* owner)
    : backend_(backend), owner_(owner) {}

Win32Surface::~Win32Surface() {
  *alive_ = false;
  compositor_.reset();
  backend_->Composition().leave(this);
  if (hwnd_ && IsWindow(hwnd_)) {
    // Unrouted first, so the messages DestroyWindow sends no longer reach this object while it is
    // being destroyed.
    backend_->Unroute(hwnd_);
    DestroyWindow(hwnd_);
  }
}

platform::SurfaceSize Win32Surface::Size() {
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  // Example: a 1500-pixel-wide client at 144 DPI is 1000 DIPs wide at scale 1.5.
  double dpi = WindowDpi(owner_->Hwnd());
  return {rc.right * 96.0 / dpi, rc.bottom * 96.0 / dpi, dpi / 96.0};
}

void Win32Surface::sendFrame(bool paced) {
  auto* h = owner_->Handler();
  // Once the window is closed, frames are dropped.
  if (!h) return;
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::kFrame;
  ev.Paced = paced;
  h->SurfaceEvent(ev);
}

void Win32Surface::RequestFrame() {
  // Invalidation alone yields a frame through WM_PAINT once the window is visible.
  InvalidateRect(hwnd_, nullptr, FALSE);
  HWND top = owner_->Hwnd();
  // An invisible window gets no WM_PAINT: deliver the frame directly so the
  // content can draw before the window is shown.
  if ((!everPainted_ || !IsWindowVisible(top) || IsIconic(top)) && !framePosted_) {
    framePosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    backend_->Post([this, alive] {
      auto a = alive.lock();
      // Skipped when the surface or its window is gone; both clear *alive_.
      if (!a || !*a) return;
      // Cleared before sending, so a frame requested from inside the handler can post again.
      framePosted_ = false;
      sendFrame(true);
    });
  }
}

void Win32Surface::FrameNow() {
  // now_ marks the next paint as unpaced.
  now_ = true;
  // The display is ready, but input already waiting goes first: the queue
  // hands out this frame's posted wake-up before input, so painting here
  // would put every click behind a frame, and behind all of them when frames
  // take longer than the refresh period. WM_PAINT comes after the input.
  if (HIWORD(GetQueueStatus(QS_INPUT)) != 0) {
    InvalidateRect(hwnd_, nullptr, FALSE);
    return;
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

bool Win32Surface::Occluded() { return IsIconic(owner_->Hwnd()) != 0; }

double Win32Surface::RefreshRate() {
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  // Returns 0 when the monitor or its display mode cannot be read.
  if (!GetMonitorInfoW(MonitorFromWindow(owner_->Hwnd(), MONITOR_DEFAULTTONEAREST), &mi)) return 0;
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  if (!EnumDisplaySettingsW(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) return 0;
  // 0 and 1 mean "hardware default"; not a rate to pace by.
  return dm.dmDisplayFrequency > 1 ? dm.dmDisplayFrequency : 0;
}

// DwmFlush blocks until the compositor presents its next frame.
void Win32Surface::AwaitRefresh() { DwmFlush(); }

void Win32Surface::SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  background_ = platform::Rgba{r, g, b, a};
}

void Win32Surface::freeCompositor() { compositor_.reset(); }

platform::NativeSurface Win32Surface::Native() {
  // The next frame drawn in memory makes a new compositor.
  compositor_.reset();
  return {hwnd_, noRedirection_};
}

void Win32Surface::presentComposed(std::span<const uint8_t> pixels, int stride, int width,
                                   int height) {
  // The size is recorded only for a frame that was actually composed.
  if (!composeRows(backend_->Composition(), this, compositor_, hwnd_, pixels, stride, width,
                   height)) {
    return;
  }
  presentedWidth_ = width;
  presentedHeight_ = height;
}

void Win32Surface::PresentPixels(std::span<const uint8_t> pixels, int stride, int width,
                                 int height) {
  // Rejects frames the buffer cannot hold. For example, width 100 and height 50 need a stride of
  // at least 400 bytes and at least stride × 50 bytes of pixels.
  if (width <= 0 || height <= 0 || stride < width * 4 ||
      pixels.size() < static_cast<size_t>(stride) * static_cast<size_t>(height)) {
    return;
  }
  if (noRedirection_) {
    presentComposed(pixels, stride, width, height);
    return;
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  // The bitmap is as wide as the stride, so padded rows line up; only width columns are drawn.
  bmi.bmiHeader.biWidth = stride / 4;
  bmi.bmiHeader.biHeight = -height;  // top-down rows
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  // Inside paint the paint DC is used. Outside it, a DC is fetched and released again.
  HDC dc = paintDC_ ? paintDC_ : GetDC(hwnd_);
  int lines =
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                        static_cast<UINT>(height), pixels.data(), &bmi, DIB_RGB_COLORS);
  if (!paintDC_) ReleaseDC(hwnd_, dc);
  presentedWidth_ = width;
  presentedHeight_ = height;
  // Logged once per surface.
  if (lines == 0 && !loggedPresentFailure_) {
    loggedPresentFailure_ = true;
    std::fprintf(
        stderr, "weft: native UI shows nothing: SetDIBitsToDevice drew no lines of a %dx%d frame\n",
        width, height);
  }
}

// Timer 3 is the safety reveal handled in WM_TIMER. Setting it again restarts its wait.
void Win32Surface::StartRevealTimer() { SetTimer(hwnd_, 3, 1000, nullptr); }

bool Win32Surface::HoldShow() {
  // Holds only when the cloak was not honoured, the window is still cloaked and no frame is ready.
  // In every other case the window shows at once.
  if (cloakHonoured_ || !cloaked_ || firstFrame_) return false;
  StartRevealTimer();
  return true;
}

void Win32Surface::FirstFrame() {
  firstFrame_ = true;
  // A hidden window gets no WM_PAINT to reveal it. Shown from the loop, not
  // from inside the frame that is presenting.
  if (cloakHonoured_ || !cloaked_) return;
  std::weak_ptr<bool> alive = alive_;
  backend_->Post([this, alive] {
    auto a = alive.lock();
    if (a && *a) Uncloak();
  });
}

void Win32Surface::Uncloak() {
  // The safety timer stops even when the window is already uncloaked.
  KillTimer(hwnd_, 3);
  if (!cloaked_) return;
  cloaked_ = false;
  if (!cloakHonoured_) {
    // The window was held hidden instead of cloaked, so revealing it means performing the held
    // show.
    owner_->ShowHeld();
    return;
  }
  BOOL cloak = FALSE;
  DwmSetWindowAttribute(owner_->Hwnd(), DWMWA_CLOAK, &cloak, sizeof cloak);
}

void Win32Surface::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  paintDC_ = dc;
  // A paint that FrameNow did not force counts as paced.
  bool paced = !now_;
  now_ = false;
  everPainted_ = true;
  sendFrame(paced);
  // The background is not erased under frames (it would flicker); what a
  // frame leaves uncovered must not show stale pixels, before the reveal or
  // after it (the window may be shown uncloaked already, see Show).
  // Without a redirection surface GDI shows nothing: the frame fills the
  // compositor's layer, and the reveal waits until the compositor shows it.
  if (firstFrame_ && !noRedirection_) fillUncovered(dc);
  if (firstFrame_ && cloaked_) {
    if (noRedirection_) {
      revealComposed();
    } else {
      // GdiFlush pushes batched GDI drawing out before the window is uncloaked.
      GdiFlush();
      Uncloak();
    }
  }
  // paintDC_ is valid only between BeginPaint and EndPaint.
  paintDC_ = nullptr;
  EndPaint(hwnd_, &ps);
}

void Win32Surface::revealComposed() {
  // Only one waiting thread runs at a time; kMsgRevealComposed clears the flag.
  if (revealing_) return;
  revealing_ = true;
  // The wait only knows the handle: a message to a destroyed window is lost.
  std::thread([hwnd = hwnd_] {
    DwmFlush();
    PostMessageW(hwnd, kMsgRevealComposed, 0, 0);
  }).detach();
}

void Win32Surface::fillUncovered(HDC dc) {
  HBRUSH brush = owner_->BackgroundBrush();
  // Nothing presented through pixels: the content draws with a GPU swap
  // chain that covers the client area, and GDI must not paint over it.
  if (!brush || (presentedWidth_ == 0 && presentedHeight_ == 0)) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // Example: with an 800×600 client and a 640×480 frame, the strip to the right spans 640..800 by
  // 0..600, and the one below spans 0..640 by 480..600.
  if (presentedWidth_ < rc.right) {
    RECT right{presentedWidth_, 0, rc.right, rc.bottom};
    FillRect(dc, &right, brush);
  }
  if (presentedHeight_ < rc.bottom) {
    RECT below{0, presentedHeight_, std::min<LONG>(presentedWidth_, rc.right), rc.bottom};
    FillRect(dc, &below, brush);
  }
}

void Win32Surface::SetCursor(int cursor) {
  if (cursor == input_->cursor()) return;
  input_->setCursor(cursor);
  // Shown at once when the pointer is over the surface; WM_SETCURSOR keeps it.
  POINT p;
  // If the pointer is elsewhere, the cursor is applied later, when WM_SETCURSOR arrives over the
  // surface.
  if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) ShowSurfaceCursor(cursor);
}

int Win32Surface::PopupMenu(const std::vector<platform::MenuItem>& items, double x, double y,
                            bool rtl) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  // Item ids are index + 1, so 0 stays free for a dismissed menu. Separators use an index but get
  // no id.
  for (size_t i = 0; i < items.size(); ++i) {
    const platform::MenuItem& it = items[i];
    if (it.Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING | (it.Enabled ? 0u : static_cast<UINT>(MF_GRAYED)), i + 1,
                  base::Utf8ToWide(it.Label).c_str());
    }
  }
  // Example: at 120 DPI the scale is 1.25, so x = 10 becomes lround(12.5) = 13 pixels.
  const double scale = WindowDpi(hwnd_) / 96.0;
  POINT p{static_cast<LONG>(std::lround(x * scale)), static_cast<LONG>(std::lround(y * scale))};
  ClientToScreen(hwnd_, &p);
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and returns 0 when nothing
  // is chosen.
  const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_TOPALIGN |
                     (rtl ? static_cast<UINT>(TPM_RIGHTALIGN | TPM_LAYOUTRTL) : TPM_LEFTALIGN);
  const int chosen = static_cast<int>(TrackPopupMenuEx(menu, flags, p.x, p.y, hwnd_, nullptr));
  DestroyMenu(menu);
  return chosen;
}

void Win32Surface::SetTextInput(const platform::TextInputState& state) {
  input_->setTextInput(state);
}

bool Win32Surface::handleInput(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (!input_) return false;  // messages of CreateWindowExW itself
  int64_t r = 0;
  const bool handled = input_->handle(msg, wp, lp, r);
  // The input translation's 64-bit result becomes the message result.
  result = static_cast<LRESULT>(r);
  return handled;
}

bool Win32Surface::HandleMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      paint();
      result = 0;
      return true;
    case WM_ERASEBKGND: {
      // The content paints every pixel; before it has, show the background.
      HBRUSH brush = owner_->BackgroundBrush();
      // After the first frame nothing is erased. 1 is still returned so the system does not erase
      // either.
      if (brush && !firstFrame_) {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
      }
      result = 1;
      return true;
    }
    case WM_SIZE: {
      if (auto* h = owner_->Handler()) {
        platform::SurfaceEvent ev;
        ev.Kind = platform::SurfaceEventKind::kResize;
        h->SurfaceEvent(ev);
      }
      // Painted at once, so the content follows a live resize without waiting on the queue.
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      result = 0;
      return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (auto* h = owner_->Handler()) {
        platform::SurfaceEvent ev;
        ev.Kind = msg == WM_SETFOCUS ? platform::SurfaceEventKind::kFocus
                                     : platform::SurfaceEventKind::kBlur;
        h->SurfaceEvent(ev);
      }
      result = 0;
      return true;
    case WM_TIMER:
      if (wp == 3) {
        // The safety reveal: a content that never draws still shows its window.
        Uncloak();
        result = 0;
        return true;
      }
      return false;
    case kMsgRevealComposed:
      // Cleared so a later revealComposed can start another wait.
      revealing_ = false;
      Uncloak();
      result = 0;
      return true;
    case WM_DESTROY:
      *alive_ = false;
      compositor_.reset();
      backend_->Composition().leave(this);
      input_->destroyed();
      KillTimer(hwnd_, 3);
      return false;
    default:
      return handleInput(msg, wp, lp, result);
  }
}

}  // namespace weft::win32
