// Small value types of the public surface that the platform backends report
// in as well: colours, the system's appearance preferences, font-rendering
// settings and the caption-button area of a hidden title bar.
#pragma once

#include <cstdint>
#include <string>

namespace weft {

// 8-bit sRGB colour with straight alpha.
struct Rgba {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// System appearance preferences as the platform reports them. TextScale is
// 0 when the platform has no setting; the framework turns that into 1.
struct ThemePreferences {
  Rgba Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 0;
  friend bool operator==(const ThemePreferences&, const ThemePreferences&) = default;
};

// The platform's font-rendering settings as three texts the text system
// understands (anti-aliasing, pixel geometry, hinting); empty = default.
struct FontRendering {
  std::string Antialias, PixelGeometry, Hinting;
  friend bool operator==(const FontRendering&, const FontRendering&) = default;
};

// Where the native caption buttons of a hidden title bar sit, in DIPs.
struct TitleBar {
  int Height = 0, Left = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

}  // namespace weft
