// The toolkit's theme (named colours and metrics its own widgets use) and the
// system appearance preferences a window's default theme follows.
#pragma once

#include <memory>
#include <string>

#include "weft/types.h"
#include "weft/ui/color.h"
#include "weft/ui/time.h"

namespace weft::ui {

struct ScrollbarStyle {
  Color Track, Thumb, Hover, Active;
  float Width = 0, MinThumb = 0, Radius = 0;
};

// The system preferences a window's default theme follows (weft/types.h).
using weft::PointerKind;
using weft::Preferences;

struct Theme;

// What a theme remembers about the preferences applied to it, so that new
// preferences start again from the theme as it was before any of them.
struct themeFollow {
  std::shared_ptr<const Theme> before;
  Preferences prefs;
};

struct Theme {
  bool Dark = false;
  bool DisableAutoDimming = false;
  Color Background, Surface, SurfaceHover, SurfacePressed, Border, Text, TextMuted, Accent,
      AccentHover, AccentPressed, AccentText, InactiveAccent, Danger, Warning, Success, Selection,
      Focus;
  float FocusRingWidth = 0, FocusRingOffset = 0;
  Color Inverse, InverseText, Scrollbar;
  float ScrollbarWidth = 0;
  ScrollbarStyle Scrollbars;
  float Radius = 0, Spacing = 0, FontSize = 0;
  std::string Font;
  Duration TooltipDelay = 0;
  themeFollow follow;

  // A copy with the preferences applied.
  std::shared_ptr<Theme> WithPreferences(const Preferences& p) const;
  // The accent to draw with: Accent while the window is active, else
  // InactiveAccent, or when that is unset AccentText mixed 55 % toward black
  // (light AccentText) or white.
  Color accentFor(bool active) const;
  // Spacing, or 4 when not positive.
  float spacing() const { return Spacing > 0 ? Spacing : 4; }
};

std::shared_ptr<Theme> LightTheme();
std::shared_ptr<Theme> DarkTheme();

enum class MenuPresentation : uint8_t { Native = 0, Drawn = 1 };

}  // namespace weft::ui
