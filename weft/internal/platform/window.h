// A backend's top-level window, the options it is made from and the
// callbacks it makes into the framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "weft/internal/platform/surface.h"
#include "weft/internal/platform/surface_event.h"
#include "weft/internal/platform/types.h"

namespace weft::platform {

class Window;

// The framework's window options after defaults and normalisation.
struct WindowOptions {
  std::string Title;
  int X = 0, Y = 0;
  bool Center = false;
  int Width = 800, Height = 600;  // DIPs
  bool UseContentSize = false;
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  bool Resizable = true, Movable = true, Minimizable = true, Maximizable = true, Closable = true,
       Fullscreenable = true, Focusable = true, HasShadow = true;
  bool AlwaysOnTop = false, FullScreen = false, Maximized = false, SkipTaskbar = false,
       AutoHideMenu = false, Frameless = false, Transparent = false, ConsumeActivationClick = false;
  std::string TitleBarStyle;  // "", "hidden" or "hiddenInset"
  int TitleBarHeight = 0;     // DIPs, >= 0
  bool HideWindowButtons = false;
  std::string Vibrancy;
  std::optional<Rgba> VibrancyTint;
  int CornerRadius = 0;  // DIPs, >= 0
  double Opacity = 1;    // (0, 1]
  bool Modal = false;
  bool Panel = false;
  Window* Owner = nullptr;
  std::optional<Rgba> Background;
  bool HasSurface = false;

  bool HiddenTitleBar() const {
    return !Frameless && (TitleBarStyle == "hidden" || TitleBarStyle == "hiddenInset");
  }
};

// Implemented by the framework for each window; called on the main thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // The user asked to close the window; true lets the backend destroy it.
  virtual bool ShouldClose() = 0;
  // The platform window is gone (destroyed by the user, the system or Close).
  virtual void Closed() = 0;
  virtual void Focused() {}
  virtual void Blurred() {}
  virtual void Resized() {}
  virtual void Moved() {}
  virtual void Minimized() {}
  virtual void Restored() {}
  virtual void Maximized() {}
  virtual void Unmaximized() {}
  // An event of the window's surface; the answer tells whether it was handled.
  virtual bool SurfaceEvent(SurfaceEvent& event) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // The content surface; null when the window was made without one.
  virtual Surface* GetSurface() = 0;
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;
  virtual void Minimize() = 0;
  virtual void Maximize() = 0;
  virtual void Unmaximize() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsMaximized() = 0;
  virtual bool IsFullScreen() = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual int CornerRadius() = 0;
  virtual void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void SetIgnoreMouseEvents(bool ignore) = 0;
  virtual void StartDrag() = 0;
  virtual void TitleBarDoubleClicked() = 0;
  virtual TitleBar GetTitleBar() = 0;
  virtual bool IsActive() = 0;
  // Destroys the platform window; the handler's Closed follows.
  virtual void Close() = 0;
  // The platform handle (HWND on Win32).
  virtual void* Native() = 0;
};

}  // namespace weft::platform
