// Window options the framework's window tests share: a fixed 560 × 648 DIP
// window with a hidden 44 px title bar, no window buttons, no resizing or
// maximising, on a light background ("#f5f7fb").
#pragma once

#include <string>

#include "weft/window.h"

namespace weft {

inline constexpr char kFixedWindowTitle[] = "Weft test window";

inline WindowOptions FixedWindowOptions() {
  WindowOptions o;
  o.Title = kFixedWindowTitle;
  o.Width = 560;
  o.Height = 648;
  o.TitleBarStyle = "hidden";
  o.TitleBarHeight = 44;
  o.HideWindowButtons = true;
  o.DisableResize = o.DisableMaximize = o.DisableFullScreen = true;
  o.BackgroundColor = "#f5f7fb";
  return o;
}

}  // namespace weft
