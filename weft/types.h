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

// How the primary (or any) pointing device points.
enum class PointerKind : uint8_t { None, Coarse, Fine };

// The system's appearance preferences: what the platform reports, what the
// Theme module answers and what the toolkit's themes follow. A platform
// reports TextScale 0 when it has no setting; the framework turns that into 1.
struct Preferences {
  Rgba Accent;  // alpha 0: the system reports no accent
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  float TextScale = 1;  // 0 or less counts as 1
  PointerKind Pointer = PointerKind::Fine;
  PointerKind AnyPointer = PointerKind::Fine;
  bool NoHover = false;
  bool NoAnyHover = false;
  friend bool operator==(const Preferences&, const Preferences&) = default;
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
