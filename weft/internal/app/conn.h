// The join between a window and its native content. The window creates the
// Conn and fills its side (surface and services); the content fills its side
// (event handling and change notifications) in AttachContent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "weft/internal/platform/backend.h"
#include "weft/internal/platform/surface.h"
#include "weft/internal/platform/surface_event.h"
#include "weft/internal/platform/types.h"

namespace weft {

class Window;

// Regional settings handed to contents.
struct RegionInfo {
  std::string Locale;
  int FirstWeekday = 0;  // 0 Sunday … 6 Saturday
  int HourCycle = 0;     // 0 default, 12 or 23
};

// A captured frame: straight RGBA rows, top to bottom.
struct CapturedFrame {
  int Width = 0, Height = 0;
  std::vector<uint8_t> RGBA;
};

struct Conn {
  // --- Set by the window ---
  platform::Surface* Surface = nullptr;
  // The framework window (opaque to the content).
  weft::Window* Window = nullptr;
  platform::ClipboardService* Clipboard = nullptr;
  std::function<void()> StartDrag;
  std::function<void()> TitleBarDoubleClicked;
  // The corner radius the content must draw itself; unset when the window
  // is not a transparent frameless window with rounded corners.
  std::function<int()> ContentCorners;
  std::function<void()> Escape;
  std::function<bool()> IsDark;
  std::function<weft::Preferences()> Preferences;
  std::function<std::string()> UIFont;
  std::function<platform::FontRendering()> FontRendering;
  std::function<std::string()> Locale;
  std::function<RegionInfo()> Region;
  std::function<bool()> RightToLeft;
  std::function<platform::TitleBar()> TitleBar;
  std::function<bool()> Active;
  std::function<void(std::string url, std::function<void(base::Error)> done)> OpenURL;
  bool DevTools = false;
  // Any thread; coalesced.
  std::function<void()> Invalidate;
  // Any thread: run on the main thread unless the window has closed by then.
  std::function<void(std::function<void()>)> Post;
  // Main thread: the content's first frame is ready.
  std::function<void()> Ready;

  // --- Set by the content ---
  std::function<void()> Changed;
  std::function<bool(platform::SurfaceEvent&)> Event;
  std::function<void()> ThemeChanged;
  std::function<void()> TitleBarChanged;
  std::function<void()> ActiveChanged;
  std::function<void()> LocaleChanged;
  std::function<CapturedFrame()> Capture;
  std::function<void()> ToggleDevTools;
  // The window is gone; the content releases what it holds.
  std::function<void()> Detach;
};

// Native content of a window (the UI toolkit's view).
class Content {
 public:
  virtual ~Content() = default;
  // Called once, on the main thread, while the window is created.
  virtual void AttachContent(const std::shared_ptr<Conn>& conn) = 0;
};

}  // namespace weft
