// The operations a window offers its UI runtime. The window content host
// implements them for real windows; HeadlessHost implements them for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/ui/edit_hooks.h"
#include "weft/ui/node.h"
#include "weft/ui/text_measurer.h"
#include "weft/ui/theme.h"
#include "weft/ui/time.h"

namespace weft::scene {
struct Scene;
}

namespace weft::ui {

struct ContentSize {
  float W = 0, H = 0, Scale = 1;
  friend bool operator==(const ContentSize&, const ContentSize&) = default;
};

struct TitleBar {
  float Height = 0, Left = 0, Right = 0, Bottom = 0;
};

// What the runtime hands over when it presents a frame: the laid-out tree
// and the painted scene (both valid during the call; the scene is null while
// no painter is attached) and how they were produced.
struct presentedFrame {
  const node* root = nullptr;
  uint64_t frame = 0;
  ContentSize size;
  bool repaintOnly = false;
  const scene::Scene* scene = nullptr;
};

// Where the focused text input's caret is (window coordinates, logical
// pixels), so the input method can place its windows; inactive when no
// input is focused.
struct TextInputInfo {
  bool Active = false;
  bool AcceptsIME = false;  // false for a read-only input: no composition to take
  float X = 0, Y = 0, W = 0, H = 0;
  int SelectionStart = 0, SelectionEnd = 0;  // characters
  uint64_t Client = 0;                       // the focused input's id
  std::string Text;                          // for reconversion; empty in password fields
  friend bool operator==(const TextInputInfo&, const TextInputInfo&) = default;
};

// One item of the window's native pop-up menu.
struct PopupItem {
  std::string Label;
  bool Enabled = false;
  bool Separator = false;
};

class host {
 public:
  virtual ~host() = default;

  virtual ContentSize size() = 0;
  virtual TitleBar titleBar() { return {}; }
  virtual TextMeasurer* textSystem() = 0;
  // The monotonic clock frames are timed with.
  virtual Time now() = 0;
  virtual void requestFrame() = 0;
  // Wake for a repaint at t; 0 cancels.
  virtual void repaintTimer(Time t) = 0;
  // Wake (invalidate) at t; 0 cancels.
  virtual void afterTimer(Time t) = 0;
  virtual float refreshRate() { return 60; }
  // 0 = uncapped / the display rate.
  virtual void setFrameRate(float /*rate*/) {}
  virtual bool framesAtOnce() { return false; }
  virtual bool frameAhead() { return false; }
  virtual bool occluded() { return false; }
  virtual bool active() { return true; }
  virtual bool isDark() { return false; }
  virtual Preferences preferences() { return {}; }
  virtual std::string locale() { return {}; }
  virtual bool rightToLeft() { return false; }
  virtual void present(const presentedFrame& f) = 0;
  // Ask for a frame; may be called from any thread.
  virtual void invalidate() = 0;
  virtual bool vibrancy() { return false; }
  virtual void setCursor(int /*cursor*/) {}
  virtual void setMaximizeButton(Rect /*r*/) {}
  virtual void startDrag() {}
  virtual void titleBarDoubleClicked() {}
  virtual void escape() {}
  virtual std::string readClipboard() { return {}; }
  virtual void writeClipboard(std::string_view /*text*/) {}
  // What a copy hook answered; the window's clipboard takes its plain text
  // (an empty text leaves the clipboard alone).
  virtual void writeClipboardData(const ClipboardData& data) {
    if (!data.Text.empty()) writeClipboard(data.Text);
  }
  virtual void setTextInput(const TextInputInfo& /*info*/) {}
  // Shows the window's native pop-up menu at (x, y) (window coordinates,
  // logical pixels) once the running frame is over; `done` receives the
  // chosen item's 1-based position, 0 when nothing was chosen. Without a
  // native menu nothing is shown and `done` is never called.
  virtual void popupMenu(std::vector<PopupItem> /*items*/, float /*x*/, float /*y*/, bool /*rtl*/,
                         std::function<void(int)> /*done*/) {}
  // How the last frame was drawn, for frame statistics.
  virtual std::string framePath() { return {}; }
  // Whether frames are drawn on a hardware GPU. Asked during a frame, the
  // host invalidates the window once the answer changes.
  virtual bool drawnOnGPU() { return false; }
};

}  // namespace weft::ui
