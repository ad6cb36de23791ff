// The wizard's two colour palettes and the colour sets of its primary button.
// Both palettes are built once, on first use, and never change.
#pragma once

#include <string>

#include "weft/ui/color.h"

namespace lumio::setup {

using weft::ui::Color;

struct setupPalette {
  bool dark = false;
  std::string bgHex;  // the window background, handed to the window
  Color bg, card, cardAlt, popover, border, cardHighlight, inputBg, inputBorder, inputFocus, text,
      strong, muted, faint, hover, press, accent, accentLight, accentDeep, accentHover, accentSoft,
      danger, dangerLight, dangerDeep, dangerHover, dangerSoft, success, successSoft, warning,
      warningSoft, shadow, accentShadow, orbSecondary;
};

const setupPalette& darkPalette();
const setupPalette& lightPalette();
inline const setupPalette& paletteFor(bool dark) { return dark ? darkPalette() : lightPalette(); }

// The five colours of a primary button's face: its gradient runs light → base
// → deep at rest and one step lighter (hover → light → base) while hovered.
struct buttonColors {
  Color base, light, deep, hover, shadow;
};
buttonColors accentSet(const setupPalette& p);
buttonColors dangerSet(const setupPalette& p);

inline constexpr Color kWhite{255, 255, 255, 255};

}  // namespace lumio::setup
