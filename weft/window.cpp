/*
 * Creates and runs the application's windows. Options are turned into platform options, the native
 * window gets a handler that forwards its notifications here, and every live window sits in a
 * mutex-guarded global list in creation order. A window with Content talks to it through a Conn
 * whose closures hold weak references and check destroyed_, so calls that arrive after close do
 * nothing. Closing goes through closedHandling, which runs once: it detaches the content, retires
 * the native window on a later loop turn, destroys child windows and reports when the last window
 * has gone. A window with content is shown only after its surface events have finished.
 */
#include "weft/window.h"

#include <mutex>

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/app/locale_tracking.h"
#include "weft/internal/app/window_internals.h"
#include "weft/internal/app/window_list.h"
#include "weft/open_url.h"
#include "weft/system_theme.h"

namespace weft {
namespace {

// The global window list, in creation order.
struct windowList {
  std::mutex mu;
  uint64_t nextId = 0;
  std::vector<std::shared_ptr<Window>> windows;
  std::weak_ptr<Window> focused;
  // Nonzero while a closing window destroys its children, so their own closing does not report the
  // last window closed.
  int destroyingChildren = 0;  // main thread only
};

// Allocated once and never freed, so the list stays usable from code that runs while the process
// exits.
windowList& list() {
  static windowList* l = new windowList;
  return *l;
}

// Platform windows are deleted outside their own message handling: the
// closed handling runs inside the platform's destroy notification.
void retire(std::unique_ptr<platform::Window> native) {
  if (!native) return;
  auto holder = std::make_shared<std::unique_ptr<platform::Window>>(std::move(native));
  if (!mainLoop.post([holder] { holder->reset(); })) {
    // The process is ending; keep the object rather than free it under its
    // own feet.
    static auto* graveyard = new std::vector<std::shared_ptr<std::unique_ptr<platform::Window>>>;
    graveyard->push_back(holder);
  }
}

constexpr std::string_view kBeforeReady =
    " called before the application is ready; create windows in App.WhenReady";

bool systemDark() { return appInternals::backend().Theme().IsDark(); }

}  // namespace

// Fills the defaults: the application name for an empty title, 800 by 600 for a zero size, zero
// for a negative title-bar height or corner radius, and 1 for an opacity outside (0, 1]. For
// example, 1.5 and 0 both become 1, while 0.5 stays.
platform::WindowOptions toPlatformOptions(const WindowOptions& o, std::string_view appName) {
  platform::WindowOptions p;
  p.Title = o.Title.empty() ? std::string(appName) : o.Title;
  if (o.Position) {
    p.X = o.Position->X;
    p.Y = o.Position->Y;
  } else {
    p.X = o.X;
    p.Y = o.Y;
  }
  // Centres only without a Position and with X and Y both zero, so a Position of (0, 0) places the
  // window at the corner instead of centring it.
  p.Center = !o.Position && o.X == 0 && o.Y == 0;
  p.Width = o.Width != 0 ? o.Width : 800;
  p.Height = o.Height != 0 ? o.Height : 600;
  p.UseContentSize = o.UseContentSize;
  p.MinWidth = o.MinWidth;
  p.MinHeight = o.MinHeight;
  p.MaxWidth = o.MaxWidth;
  p.MaxHeight = o.MaxHeight;
  p.Resizable = !o.DisableResize;
  p.Movable = !o.DisableMove;
  p.Minimizable = !o.DisableMinimize;
  p.Maximizable = !o.DisableMaximize;
  p.Closable = !o.DisableClose;
  p.Fullscreenable = !o.DisableFullScreen;
  p.Focusable = true;
  p.HasShadow = !o.DisableShadow;
  p.AlwaysOnTop = o.AlwaysOnTop;
  p.FullScreen = o.FullScreen;
  p.Maximized = o.Maximized;
  p.SkipTaskbar = o.SkipTaskbar;
  p.AutoHideMenu = o.AutoHideMenuBar;
  p.Frameless = o.Frameless;
  p.Transparent = o.Transparent;
  p.ConsumeActivationClick = o.ConsumeActivationClick;
  p.TitleBarStyle = o.TitleBarStyle;
  p.TitleBarHeight = o.TitleBarHeight > 0 ? o.TitleBarHeight : 0;
  p.HideWindowButtons = o.HideWindowButtons;
  p.Vibrancy = o.Vibrancy;
  p.CornerRadius = o.CornerRadius > 0 ? o.CornerRadius : 0;
  p.Opacity = (o.Opacity <= 0 || o.Opacity > 1) ? 1 : o.Opacity;
  p.Modal = o.Modal;
  p.Panel = o.Panel;
  // Applied after the single flags, so a panel overrides whatever the options said about
  // minimising, maximising, full screen, always-on-top and the taskbar.
  if (o.Panel) {
    p.Minimizable = p.Maximizable = p.Fullscreenable = false;
    p.AlwaysOnTop = p.SkipTaskbar = true;
  }
  p.HasSurface = o.Content != nullptr;
  return p;
}

// Forwards each platform notification to the window it was made for. It is owned by that window,
// which hands its pointer to the native window.
class Window::handler final : public platform::WindowHandler {
 public:
  explicit handler(Window& w) : w_(w) {}
  bool ShouldClose() override { return w_.ShouldClose(); }
  void Closed() override { w_.Closed(); }
  void Focused() override { w_.Focused(); }
  void Blurred() override { w_.Blurred(); }
  void Resized() override { w_.Resized(); }
  void Minimized() override { w_.Minimized(); }
  void Restored() override { w_.Restored(); }
  bool SurfaceEvent(platform::SurfaceEvent& event) override { return w_.SurfaceEvent(event); }

 private:
  Window& w_;
};

Window::Window() : handler_(std::make_unique<handler>(*this)) {}

// Ids start at 1 and are taken under the list lock. Without a title, the application name becomes
// both the stored title and the platform title.
std::shared_ptr<Window> createWindow(const WindowOptions& o, const Background* bg,
                                     const Background* tint) {
  auto w = std::shared_ptr<Window>(new Window());
  {
    std::lock_guard lock(list().mu);
    w->id_ = ++list().nextId;
  }
  w->parent_ = o.Parent;
  w->title_ = o.Title.empty() ? App.Name() : o.Title;
  w->frameless_ = o.Frameless;
  // Only a framed window with the hidden or hiddenInset style counts, and TitleBar() returns a
  // default value for every other window.
  w->hiddenTitleBar_ =
      !o.Frameless && (o.TitleBarStyle == "hidden" || o.TitleBarStyle == "hiddenInset");
  w->transparent_ = o.Transparent;
  w->cornerRadius_ = o.CornerRadius > 0 ? o.CornerRadius : 0;
  if (bg) w->background_ = *bg;
  if (tint) w->vibrancyTint_ = *tint;

  platform::WindowOptions p = toPlatformOptions(o, w->title_);
  // Both colours are resolved for the theme in effect now; themeChanged applies the background
  // again later.
  if (tint) p.VibrancyTint = tint->effective(systemDark());
  if (w->background_) p.Background = w->background_->effective(systemDark());
  // A transparent window shows what is behind it, not a background.
  if (o.Transparent) {
    w->background_.reset();
    p.Background.reset();
  }
  // A closed parent is not used as owner.
  if (o.Parent && !o.Parent->IsClosed()) p.Owner = o.Parent->native_.get();

  auto native = appInternals::backend().NewWindow(p, w->handler_.get());
  if (!native) base::Panic("weft: cannot create window: " + native.error().Message());
  w->native_ = std::move(*native);

  if (o.IgnoreMouseEvents) w->native_->SetIgnoreMouseEvents(true);
  // Must come after native_ is set, because attach asks the native window for its surface.
  if (o.Content) w->attach(o.Content);

  {
    std::lock_guard lock(list().mu);
    // Added before onWindowCreated fires, so its handlers already find the window in Windows().
    list().windows.push_back(w);
  }
  App.onWindowCreated.fire(*w);

  if (!o.Hidden) {
    if (w->content_) {
      // Shown once the content had a chance to draw its first frame, so no
      // blank window is ever visible.
      w->showLater_ = true;
      std::weak_ptr<Window> weak = w;
      mainLoop.post([weak] {
        if (auto self = weak.lock()) self->settleShow();
      });
    } else {
      w->show();
    }
  }
  return w;
}

// Bad colour strings panic before the readiness check. The window is read after onMain returns.
std::shared_ptr<Window> NewWindow(const WindowOptions& options) {
  std::optional<Background> bg, tint;
  if (!options.BackgroundColor.empty()) {
    auto b = parseBackground(options.BackgroundColor);
    if (!b) base::Panic(b.error().Message());
    bg = *b;
  }
  if (!options.VibrancyTint.empty()) {
    auto t = parseBackground(options.VibrancyTint);
    if (!t) base::Panic(t.error().Message());
    tint = *t;
  }
  appInternals::requireReady("NewWindow", kBeforeReady);
  std::shared_ptr<Window> w;
  onMain([&] { w = createWindow(options, bg ? &*bg : nullptr, tint ? &*tint : nullptr); });
  return w;
}

// Returns a copy, so callers can iterate without holding the lock while windows close.
std::vector<std::shared_ptr<Window>> Windows() {
  std::lock_guard lock(list().mu);
  return list().windows;
}

std::shared_ptr<Window> FocusedWindow() {
  std::lock_guard lock(list().mu);
  return list().focused.lock();
}

Window::~Window() = default;

// Panics when the backend gives no surface. `alive` also rejects a destroyed window; Invalidate
// and Post use the weak pointer alone and check destroyed_ when they run.
void Window::attach(const std::shared_ptr<weft::Content>& content) {
  platform::Surface* surface = native_->GetSurface();
  if (!surface) {
    base::Panic("weft: the backend " + std::string(appInternals::backend().Name()) +
                " created no surface for the window's Content");
  }
  content_ = true;
  contentObj_ = content;
  conn_ = std::make_shared<Conn>();
  Conn& c = *conn_;
  std::weak_ptr<Window> weak = weak_from_this();
  auto alive = [weak]() -> std::shared_ptr<Window> {
    auto w = weak.lock();
    return (w && !w->destroyed_) ? w : nullptr;
  };
  c.Surface = surface;
  c.Window = this;
  c.Clipboard = appInternals::backend().Clipboard();
  c.StartDrag = [alive] {
    if (auto w = alive()) w->native_->StartDrag();
  };
  c.TitleBarDoubleClicked = [alive] {
    if (auto w = alive()) w->native_->TitleBarDoubleClicked();
  };
  // Only a transparent, frameless window with a corner radius gets this. It answers 0 when the
  // platform already rounds the window, or when the window is maximised or full screen.
  if (transparent_ && frameless_ && cornerRadius_ > 0) {
    c.ContentCorners = [alive]() -> int {
      auto w = alive();
      if (!w) return 0;
      auto* n = w->native_.get();
      if (n->CornerRadius() > 0 || n->IsMaximized() || n->IsFullScreen()) return 0;
      return w->cornerRadius_;
    };
  }
  c.Escape = [alive] {
    if (auto w = alive(); w && w->native_->IsFullScreen()) w->native_->SetFullScreen(false);
  };
  c.IsDark = [] { return appInternals::backend().Theme().IsDark(); };
  c.Preferences = [] { return Theme.Preferences(); };
  c.UIFont = [] { return appInternals::backend().Theme().UIFont(); };
  c.FontRendering = [] { return appInternals::backend().Theme().GetFontRendering(); };
  c.Locale = contentLocale;
  c.Region = contentRegion;
  c.RightToLeft = contentRightToLeft;
  c.TitleBar = [alive] {
    auto w = alive();
    return w ? w->TitleBar() : platform::TitleBar{};
  };
  c.Active = [alive] {
    auto w = alive();
    return w && w->active_;
  };
  c.OpenURL = [](std::string url, std::function<void(base::Error)> done) {
    openURL(std::move(url), std::move(done));
  };
  c.Invalidate = [weak] {
    if (auto w = weak.lock()) w->Invalidate();
  };
  // The work is dropped when the window is gone or destroyed by the time the loop runs it.
  c.Post = [weak](std::function<void()> fn) {
    mainLoop.post([weak, fn = std::move(fn)] {
      auto w = weak.lock();
      if (w && !w->destroyed_) fn();
    });
  };
  // onReadyToShow fires at most once per window.
  c.Ready = [alive] {
    auto w = alive();
    if (!w || w->readyFired_) return;
    w->readyFired_ = true;
    w->onReadyToShow.fire();
  };
  content->AttachContent(conn_);
}

// Coalesces repeated calls: only the caller that sets the flag posts a task. The flag is cleared
// when that task runs, even for a destroyed window, and the task prefers the content's Changed
// over a raw frame request.
void Window::Invalidate() {
  if (!content_ || destroyed_) return;
  bool expected = false;
  if (!invalidating_.compare_exchange_strong(expected, true)) return;
  std::weak_ptr<Window> weak = weak_from_this();
  mainLoop.post([weak] {
    auto w = weak.lock();
    if (!w) return;
    w->invalidating_ = false;
    if (w->destroyed_) return;
    if (w->conn_ && w->conn_->Changed) {
      w->conn_->Changed();
    } else if (auto* s = w->native_->GetSurface()) {
      s->RequestFrame();
    }
  });
}

// A parse error is returned without touching the window.
base::Status Window::SetBackgroundColor(std::string_view text) {
  auto bg = parseBackground(text);
  if (!bg) return base::Fail(bg.error());
  onMain([&] {
    if (destroyed_) return;
    background_ = *bg;
    applyBackground();
  });
  return {};
}

void Window::applyBackground() {
  if (!background_ || !native_) return;
  Rgba c = background_->effective(systemDark());
  native_->SetBackgroundColor(c.R, c.G, c.B, c.A);
}

// The background is applied again only when it has a different value for the other theme.
void Window::themeChanged() {
  if (destroyed_) return;
  if (background_ && background_->differs()) applyBackground();
  if (conn_ && conn_->ThemeChanged) conn_->ThemeChanged();
}

void Window::localeChanged() {
  if (destroyed_) return;
  if (conn_ && conn_->LocaleChanged) conn_->LocaleChanged();
}

// Returns false when an onClose handler prevented the close.
bool Window::Close() {
  bool closed = true;
  onMain([&] { closed = closeFromFramework(); });
  return closed;
}

bool Window::closeFromFramework() {
  if (destroyed_) return true;
  CloseEvent ev;
  ev.Window = this;
  onClose.fire(ev);
  if (ev.DefaultPrevented()) return false;
  destroy();
  return true;
}

// Fires onClose but ignores any prevention.
void Window::terminate() {
  if (destroyed_) return;
  CloseEvent ev;
  ev.Window = this;
  onClose.fire(ev);
  destroy();
}

// Asked by the platform before it closes the window. It destroys nothing; the platform reports
// Closed afterwards.
bool Window::ShouldClose() {
  CloseEvent ev;
  ev.Window = this;
  onClose.fire(ev);
  return !ev.DefaultPrevented();
}

// Holds a reference while closing. If the native Close reports Closed synchronously, the later
// closedHandling call returns at once.
void Window::destroy() {
  auto keep = shared_from_this();
  // Window state is saved only under a state key, which is not built.
  if (native_) native_->Close();
  closedHandling();
}

void Window::Closed() { closedHandling(); }

void Window::closedHandling() {
  // The exchange makes the rest run at most once, whether the close starts in the framework or on
  // the platform.
  if (destroyed_.exchange(true)) return;
  auto keep = shared_from_this();
  // The content is detached before the native window is retired, so it stops using the surface
  // first.
  if (conn_ && conn_->Detach) conn_->Detach();
  retire(std::move(native_));
  // The content may hold closures that refer to this window; let it go, on
  // a later turn, since this may run inside one of its own handlers.
  if (contentObj_) mainLoop.post([keep = std::move(contentObj_)] {});
  std::vector<std::shared_ptr<Window>> children;
  bool noneLeft;
  {
    std::lock_guard lock(list().mu);
    auto& ws = list().windows;
    std::erase_if(ws, [&](const std::shared_ptr<Window>& w) { return w.get() == this; });
    if (list().focused.lock().get() == this) list().focused.reset();
    for (auto& w : ws) {
      if (w->parent_.lock().get() == this) children.push_back(w);
    }
  }
  // Children are collected under the lock but destroyed outside it, since their own closing takes
  // the lock again.
  if (!children.empty()) {
    ++list().destroyingChildren;
    for (auto& c : children) c->destroy();
    --list().destroyingChildren;
  }
  onClosed.fire();
  {
    std::lock_guard lock(list().mu);
    noneLeft = list().windows.empty();
  }
  // Only the outermost close reports the last window, so closing a parent with children reports
  // once.
  if (noneLeft && list().destroyingChildren == 0) appInternals::lastWindowClosed();
}

// Sets the flag that the content's Active query reads before the content is told of the change.
void Window::Focused() {
  active_ = true;
  {
    std::lock_guard lock(list().mu);
    list().focused = weak_from_this();
  }
  onFocus.fire();
  if (conn_ && conn_->ActiveChanged) conn_->ActiveChanged();
}

void Window::Blurred() {
  active_ = false;
  onBlur.fire();
  if (conn_ && conn_->ActiveChanged) conn_->ActiveChanged();
}

void Window::Resized() { onResize.fire(); }

void Window::Minimized() { onHide.fire(); }

void Window::Restored() { onShow.fire(); }

// framing_ marks a surface event in progress. Only the outermost event clears it and posts the
// pending show, so a window never appears in the middle of a frame.
bool Window::SurfaceEvent(platform::SurfaceEvent& event) {
  auto keep = shared_from_this();
  bool nested = framing_;
  framing_ = true;
  bool handled = false;
  if (conn_ && conn_->Event) handled = conn_->Event(event);
  if (!nested) {
    framing_ = false;
    if (showLater_) {
      std::weak_ptr<Window> weak = weak_from_this();
      mainLoop.post([weak] {
        if (auto self = weak.lock()) self->settleShow();
      });
    }
  }
  return handled;
}

void Window::settleShow() {
  // Skips the show when another surface event is running when the posted task arrives; that
  // event's end posts it again.
  if (destroyed_ || !showLater_ || framing_) return;
  show();
}

// onShow fires only when the window was not already visible.
void Window::show() {
  showLater_ = false;
  if (!native_) return;
  bool wasVisible = native_->IsVisible();
  native_->Show();
  shown_ = true;
  if (!wasVisible) onShow.fire();
}

void Window::completePendingShow() {
  if (showLater_ && !framing_) show();
}

// Runs on the main thread and finishes a pending show first, so the action applies to a window
// that is shown. Destroyed windows are skipped, leaving the query methods with their defaults.
template <typename F>
void Window::forward(F&& f) {
  onMain([&] {
    if (destroyed_ || !native_) return;
    completePendingShow();
    if (native_) f(*native_);
  });
}

void Window::Show() {
  onMain([&] {
    if (destroyed_) return;
    show();
  });
}

void Window::ShowInactive() {
  forward([](platform::Window& n) { n.ShowInactive(); });
}
void Window::Minimize() {
  forward([](platform::Window& n) { n.Minimize(); });
}
void Window::Maximize() {
  forward([](platform::Window& n) { n.Maximize(); });
}
void Window::Unmaximize() {
  forward([](platform::Window& n) { n.Unmaximize(); });
}
void Window::ToggleMaximize() {
  forward([](platform::Window& n) { n.IsMaximized() ? n.Unmaximize() : n.Maximize(); });
}
bool Window::IsMinimized() {
  bool v = false;
  forward([&](platform::Window& n) { v = n.IsMinimized(); });
  return v;
}
bool Window::IsMaximized() {
  bool v = false;
  forward([&](platform::Window& n) { v = n.IsMaximized(); });
  return v;
}
void Window::SetFullScreen(bool on) {
  forward([&](platform::Window& n) { n.SetFullScreen(on); });
}
void Window::ToggleFullScreen() {
  forward([](platform::Window& n) { n.SetFullScreen(!n.IsFullScreen()); });
}
bool Window::IsFullScreen() {
  bool v = false;
  forward([&](platform::Window& n) { v = n.IsFullScreen(); });
  return v;
}
void Window::SetTitle(std::string title) {
  forward([&](platform::Window& n) {
    title_ = title;
    n.SetTitle(title);
  });
}
bool Window::IsVisible() {
  bool v = false;
  forward([&](platform::Window& n) { v = n.IsVisible(); });
  return v;
}
int Window::CornerRadius() {
  int v = 0;
  forward([&](platform::Window& n) { v = n.CornerRadius(); });
  return v;
}
void Window::SetIgnoreMouseEvents(bool ignore) {
  forward([&](platform::Window& n) { n.SetIgnoreMouseEvents(ignore); });
}

// Returns a default title bar for destroyed windows and for windows without a hidden title bar.
TitleBar Window::TitleBar() {
  weft::TitleBar t;
  onMain([&] {
    if (destroyed_ || !native_ || !hiddenTitleBar_) return;
    t = native_->GetTitleBar();
  });
  return t;
}

bool closeWindow(Window& w) { return windowInternals::closeFromFramework(w); }

void terminateWindow(Window& w) { windowInternals::terminate(w); }

// Iterates a snapshot, so windows may close during the loop.
void windowsThemeChanged() {
  for (auto& w : Windows()) windowInternals::themeChanged(*w);
}

void windowsLocaleChanged() {
  for (auto& w : Windows()) windowInternals::localeChanged(*w);
}

void resetWindowsForTesting() {
  std::lock_guard lock(list().mu);
  list().windows.clear();
  list().focused.reset();
  list().nextId = 0;
  list().destroyingChildren = 0;
}

}  // namespace weft
