// A framework top-level window on Win32 ("WeftWindow"), its content surface
// ("WeftSurface") and the caption buttons of a hidden title bar
// ("WeftCaption").
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "weft/internal/platform/window.h"
#include "weft/internal/win32/backend_windows.h"
#include "weft/internal/win32/composition.h"
#include "weft/internal/win32/input_windows.h"
#include "weft/internal/win32/surface_input.h"

namespace weft::win32 {

class Win32Window;
class surfaceCompositor;

// Windows 11 or later (build 22000).
bool IsWindows11();

// The content surface: a child window covering the client area. It keeps
// the top-level window cloaked until the content's first frame is painted
// (or a one-second safety timer fires), so no blank window is ever seen.
//
// In a window composed without a redirection surface nothing drawn with GDI
// shows: frames drawn in memory are copied into the surface's compositor
// (a layer of the backend's shared composition), and the reveal waits for
// the compositor to show the first one.
//
// Where the compositor does not honour the cloak (no DWM, or one that does
// not report the window cloaked) the window is instead held hidden: showing
// it waits for the same reveal.
class Win32Surface : public platform::Surface,
                     public platform::FirstFrameSurface,
                     public platform::PacedSurface,
                     public platform::OccludableSurface,
                     public platform::RefreshSurface,
                     public platform::BackgroundSurface,
                     public platform::MaterialSurface,
                     public platform::PopupMenuSurface,
                     public MessageTarget,
                     public compositionClient {
 public:
  static std::unique_ptr<Win32Surface> Create(Backend* backend, Win32Window* owner);
  ~Win32Surface() override;

  // platform::Surface
  platform::SurfaceSize Size() override;
  void RequestFrame() override;
  void PresentPixels(std::span<const uint8_t> pixels, int stride, int width, int height) override;
  void SetCursor(int cursor) override;
  void SetTextInput(const platform::TextInputState& state) override;
  // A GPU renderer is about to be made for the surface: the compositor of
  // frames drawn in memory gives up the window's composition target, which
  // the renderer's own target needs (one target per window). A frame drawn
  // in memory again makes a new one.
  platform::NativeSurface Native() override;
  // Capabilities
  void FirstFrame() override;
  void FrameNow() override;
  bool Occluded() override;
  double RefreshRate() override;
  void AwaitRefresh() override;
  void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  bool ShowsMaterial() override { return false; }
  int PopupMenu(const std::vector<platform::MenuItem>& items, double x, double y,
                bool rtl) override;

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // compositionClient
  void freeCompositor() override;
  void redraw() override { RequestFrame(); }

  HWND Hwnd() const { return hwnd_; }
  bool Cloaked() const { return cloaked_; }
  // Composed without a redirection surface.
  bool NoRedirection() const { return noRedirection_; }
  // False where cloaking the window left it uncloaked: the reveal then shows
  // the window instead of uncloaking it.
  bool CloakHonoured() const { return cloakHonoured_; }
  // Whether showing the window must wait for the reveal; when it must, the
  // safety timer is started, as for a window shown while cloaked.
  bool HoldShow();
  // The input translation (the window's move loop took the press).
  surfaceInput& Input() { return *input_; }
  bool HasFirstFrame() const { return firstFrame_; }
  // The top-level window is being shown while still cloaked.
  void StartRevealTimer();
  void Uncloak();

 private:
  Win32Surface(Backend* backend, Win32Window* owner);
  void sendFrame(bool paced);
  void paint();
  // Fills what the last frame did not cover with the window's background.
  void fillUncovered(HDC dc);
  // Copies a frame drawn in memory into the compositor.
  void presentComposed(std::span<const uint8_t> pixels, int stride, int width, int height);
  // Uncloaks once the compositor has shown the first frame.
  void revealComposed();
  // Input translation (pointer, keys, input method, cursors) joins here.
  bool handleInput(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  Backend* backend_;
  Win32Window* owner_;
  HWND hwnd_ = nullptr;
  HDC paintDC_ = nullptr;
  bool now_ = false;
  bool cloaked_ = false, cloakHonoured_ = true, firstFrame_ = false, everPainted_ = false,
       framePosted_ = false;
  bool loggedPresentFailure_ = false;
  bool noRedirection_ = false, revealing_ = false;
  std::unique_ptr<surfaceCompositor> compositor_;
  // The size of the last presented frame, in pixels.
  int presentedWidth_ = 0, presentedHeight_ = 0;
  std::unique_ptr<SurfaceInputSystem> inputSystem_;
  std::unique_ptr<surfaceInput> input_;
  std::optional<platform::Rgba> background_;
  // Lets closures posted to the backend notice that the surface is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The minimise / maximise / close buttons of a hidden title bar.
// In a window composed without a redirection surface the bar is drawn in
// memory and shown through its own layer of the shared composition.
class CaptionBar : public MessageTarget, public compositionClient {
 public:
  static std::unique_ptr<CaptionBar> Create(Backend* backend, Win32Window* owner);
  ~CaptionBar() override;

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void Layout();
  void Invalidate();
  HWND Hwnd() const { return hwnd_; }
  // The hovered close button is #E81123, or #C42B1C in its alternative
  // state, which follows the system's own caption: on by default on
  // Windows 11, whose title bars use the darker red.
  bool AlternativeCloseColor() const { return alternativeClose_; }
  void SetAlternativeCloseColor(bool on);

  enum class Button { kMinimize, kMaximize, kClose };
  // The buttons shown, left to right.
  std::vector<Button> Buttons() const;

  // compositionClient
  void freeCompositor() override;
  void redraw() override { Invalidate(); }

 private:
  CaptionBar(Backend* backend, Win32Window* owner);
  int buttonAt(POINT client) const;
  bool enabled(Button b) const;
  void paint();
  void draw(HDC dc, const RECT& rc);
  // Draws into memory and shows the bar through its compositor.
  void compose(const RECT& rc);
  void press(int index);
  void release(POINT client);

  Backend* backend_;
  Win32Window* owner_;
  HWND hwnd_ = nullptr;
  int hover_ = -1, pressed_ = -1;
  bool tracking_ = false;
  bool alternativeClose_ = IsWindows11();
  std::unique_ptr<surfaceCompositor> compositor_;
};

// The resize strip along the top edge of a frameless or hidden-title-bar
// window with a sizing border: the content reaches the top of such a window,
// so without the strip nothing there would answer as the window's border.
// It is transparent (the content shows through) and only hit-tests.
class TopEdge : public MessageTarget {
 public:
  static std::unique_ptr<TopEdge> Create(Backend* backend, Win32Window* owner);
  ~TopEdge() override;

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // Places the strip left of the caption buttons, or hides it while the
  // window is maximised, in full screen or without a sizing border.
  void Layout();
  HWND Hwnd() const { return hwnd_; }
  // The strip's height in pixels at `dpi`: the system's resize border.
  static int Thickness(int dpi);

 private:
  TopEdge(Backend* backend, Win32Window* owner) : backend_(backend), owner_(owner) {}
  LRESULT hitTest(POINT screen) const;

  Backend* backend_;
  Win32Window* owner_;
  HWND hwnd_ = nullptr;
};

class Win32Window : public platform::Window, public MessageTarget {
 public:
  static base::Result<std::unique_ptr<platform::Window>> Create(
      Backend* backend, const platform::WindowOptions& options, platform::WindowHandler* handler);
  ~Win32Window() override;

  // platform::Window
  platform::Surface* GetSurface() override { return surface_.get(); }
  void Show() override;
  void ShowInactive() override;
  void Minimize() override;
  void Maximize() override;
  void Unmaximize() override;
  bool IsVisible() override;
  bool IsMinimized() override;
  bool IsMaximized() override;
  bool IsFullScreen() override { return fullScreen_; }
  void SetFullScreen(bool on) override;
  void SetTitle(const std::string& title) override;
  int CornerRadius() override { return 0; }
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void SetIgnoreMouseEvents(bool ignore) override;
  void StartDrag() override;
  void TitleBarDoubleClicked() override;
  platform::TitleBar GetTitleBar() override;
  bool IsActive() override;
  void Close() override;
  void* Native() override { return hwnd_; }

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // Dark title bar and caption colours follow the theme.
  void ApplyTheme();

  HWND Hwnd() const { return hwnd_; }
  Win32Surface* Surface() const { return surface_.get(); }
  CaptionBar* Caption() const { return caption_.get(); }
  TopEdge* Edge() const { return topEdge_.get(); }
  platform::WindowHandler* Handler() const { return handler_; }
  const platform::WindowOptions& Options() const { return options_; }
  std::optional<platform::Rgba> Background() const { return background_; }
  HBRUSH BackgroundBrush() const { return brush_; }
  bool HasSizingBorder() const;
  // Composed without a redirection surface (WS_EX_NOREDIRECTIONBITMAP).
  bool NoRedirection() const { return noRedirection_; }
  bool Destroyed() const { return destroyed_; }
  // The system's move loop runs (StartDrag).
  bool Dragging() const { return dragging_; }
  // Shows the window as a held Show or ShowInactive asked, if one did.
  void ShowHeld();

 private:
  Win32Window(Backend* backend, const platform::WindowOptions& o, platform::WindowHandler* h);
  void place();
  // Grows a client rectangle to the window rectangle of this window's style.
  void outerRect(RECT& r, int dpi) const;
  void fitChildren();
  void reenableOwner();
  bool handleNcCalcSize(WPARAM wp, LPARAM lp, LRESULT& result);

  Backend* backend_;
  platform::WindowOptions options_;
  platform::WindowHandler* handler_;
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  std::unique_ptr<Win32Surface> surface_;
  std::unique_ptr<CaptionBar> caption_;
  std::unique_ptr<TopEdge> topEdge_;
  std::optional<platform::Rgba> background_;
  HBRUSH brush_ = nullptr;
  bool hiddenTitleBar_ = false;
  bool noRedirection_ = false;
  bool destroyed_ = false, ownerReenabled_ = false;
  bool fullScreen_ = false;
  bool dragging_ = false;
  // A show waiting for the surface's reveal: 1 activates, 2 does not.
  int heldShow_ = 0;
  WINDOWPLACEMENT savedPlacement_{sizeof(WINDOWPLACEMENT)};
  LONG_PTR savedStyle_ = 0;
  enum class State { kNormal, kMinimized, kMaximized } state_ = State::kNormal;
};

}  // namespace weft::win32
