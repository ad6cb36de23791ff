// Window options dressed like the setup wizard's window (fixed 560 × 648, a
// hidden 44 px title bar without window buttons, not resizable), shared by
// the framework's tests and its window demo.
#pragma once

#include <string>

#include "weft/window.h"

namespace weft {

inline WindowOptions WizardLikeWindowOptions(std::string title = "Lumio 安装程序") {
  WindowOptions o;
  o.Title = std::move(title);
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
