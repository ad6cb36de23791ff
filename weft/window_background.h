// Window backgrounds: the CSS-like colour texts of window options and the
// light/dark pairs they describe.
#pragma once

#include <string_view>

#include "base/error.h"
#include "weft/types.h"

namespace weft {

// A background for each system appearance.
struct Background {
  Rgba light, dark;
  friend bool operator==(const Background&, const Background&) = default;
  // The colour to show: the dark one only when the two differ and the
  // system is dark.
  Rgba effective(bool systemDark) const { return systemDark ? dark : light; }
  bool differs() const { return !(light == dark); }
};

// "transparent", "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(…)"/"rgba(…)"
// with comma, blank or slash separated components (numbers or percentages).
base::Result<Rgba> parseColor(std::string_view text);

// One colour for both appearances, or "light-dark(<light>, <dark>)".
base::Result<Background> parseBackground(std::string_view text);

}  // namespace weft
