// Top-level windows: options, creation, showing after the first frame,
// invalidation, background colours and the cancellable close.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/listeners.h"
#include "weft/types.h"
#include "weft/window_background.h"

namespace weft {

namespace platform {
class Window;
struct SurfaceEvent;
}  // namespace platform

class Window;
class Content;
struct Conn;
struct windowInternals;

struct Point {
  int X = 0, Y = 0;
};

struct WindowOptions {
  bool OwnScene = false;
  std::string Title;          // empty: the application name
  std::string URL;            // web windows (not built)
  int Width = 0, Height = 0;  // DIPs; 0 = 800 × 600
  bool UseContentSize = false;
  int X = 0, Y = 0;  // both 0 without Position: centred on the primary monitor
  std::optional<Point> Position;
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  bool FitContent = false;
  bool Hidden = false;
  bool ConsumeActivationClick = false;
  bool Frameless = false;
  std::string TitleBarStyle;  // "", "hidden", "hiddenInset"
  std::optional<Point> TrafficLightPosition;
  int TitleBarHeight = 0;
  bool HideWindowButtons = false;
  bool DisableResize = false, DisableMove = false, DisableMinimize = false, DisableMaximize = false,
       DisableClose = false, DisableFullScreen = false, DisableShadow = false;
  bool AlwaysOnTop = false, FullScreen = false, Maximized = false, SkipTaskbar = false,
       AutoHideMenuBar = false, Transparent = false;
  std::string BackgroundColor;
  std::string Vibrancy, VibrancyTint;
  int CornerRadius = 0;
  double Opacity = 0;
  bool IgnoreMouseEvents = false;
  std::shared_ptr<Window> Parent;
  bool Modal = false;
  bool Panel = false;
  std::string StateKey;
  std::shared_ptr<weft::Content> Content;
};

struct CloseEvent : Preventable {
  weft::Window* Window = nullptr;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  ~Window();

  uint64_t ID() const { return id_; }

  // Any thread; coalesced: any number of calls between two turns of the
  // main loop cost one redraw.
  void Invalidate();
  // Any thread. A parse error is returned and nothing changes.
  base::Status SetBackgroundColor(std::string_view text);
  // Fires the close event and closes unless a listener prevented it;
  // answers whether the window is closed.
  bool Close();
  remover OnClose(std::function<void(CloseEvent&)> fn) { return onClose.add(std::move(fn)); }

  void Show();
  void ShowInactive();
  void Minimize();
  void Maximize();
  void Unmaximize();
  void ToggleMaximize();
  bool IsMinimized();
  bool IsMaximized();
  void SetFullScreen(bool on);
  void ToggleFullScreen();
  bool IsFullScreen();
  void SetTitle(std::string title);
  bool IsVisible();
  int CornerRadius();
  void SetIgnoreMouseEvents(bool ignore);
  // The area the native caption buttons occupy (zero without a hidden title bar).
  weft::TitleBar TitleBar();
  bool IsClosed() const { return destroyed_.load(); }

  listeners<void(CloseEvent&)> onClose;
  listeners<void()> onClosed, onFocus, onBlur, onShow, onHide, onReadyToShow, onResize;

 private:
  friend std::shared_ptr<Window> createWindow(const WindowOptions&, const Background*,
                                              const Background*);
  // The framework's own code reaches the members below through
  // windowInternals (weft/internal/app/window_internals.h).
  friend struct windowInternals;
  // Receives the backend's callbacks (platform::WindowHandler) and forwards
  // them to the members of the same names.
  class handler;
  Window();

  // Shows the window if a show is pending and no surface event is running.
  void settleShow();
  void themeChanged();
  void localeChanged();
  // Main thread.
  bool closeFromFramework();
  void terminate();

  // The backend's callbacks (main thread).
  bool ShouldClose();
  void Closed();
  void Focused();
  void Blurred();
  void Resized();
  void Minimized();
  void Restored();
  bool SurfaceEvent(platform::SurfaceEvent& event);

  void attach(const std::shared_ptr<weft::Content>& content);
  void show();
  void destroy();
  void closedHandling();
  void completePendingShow();
  void applyBackground();
  template <typename F>
  void forward(F&& f);

  uint64_t id_ = 0;
  std::weak_ptr<Window> parent_;
  std::unique_ptr<handler> handler_;
  std::unique_ptr<platform::Window> native_;
  bool content_ = false;
  std::shared_ptr<weft::Content> contentObj_;  // kept alive while the window is open
  std::shared_ptr<Conn> conn_;
  std::optional<Background> background_, vibrancyTint_;
  std::string title_;
  bool frameless_ = false, hiddenTitleBar_ = false, transparent_ = false;
  int cornerRadius_ = 0;
  bool active_ = false, shown_ = false, showLater_ = false, framing_ = false;
  bool readyFired_ = false;
  std::atomic<bool> invalidating_{false};
  std::atomic<bool> destroyed_{false};
};

// Creates a window; any thread once the application is ready (the work runs
// on the main thread). Stops the program on invalid colours, on a backend
// failure, and on the main thread before readiness. Null once the
// application has quit.
std::shared_ptr<Window> NewWindow(const WindowOptions& options);

// The open windows in creation order.
std::vector<std::shared_ptr<Window>> Windows();
std::shared_ptr<Window> FocusedWindow();

}  // namespace weft
