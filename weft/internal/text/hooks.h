// Line-shaping hooks the UI toolkit may supply (justification, balancing,
// pretty breaking). The text system fixes only where they are called.
#pragma once

#include <functional>
#include <span>

#include "weft/internal/text/layout.h"

namespace weft::text {

struct Hooks {
  // Widens `line` (glyph positions from x = 0) towards `width`; answers by how
  // much it widened it. Default: the extra space goes to the spaces between
  // words, or between clusters when the line has none.
  std::function<float(Line& line, std::u32string_view runes, float width)> Justify;
  // Answers the width to break a paragraph at so its lines come out even
  // (0: keep). Default: the narrowest width giving the same number of lines.
  std::function<float(std::span<const Line> lines, float width)> Balance;
  // Answers a width that avoids a lone short word on the last line (0: keep).
  // No default.
  std::function<float(std::span<const Line> lines, std::u32string_view runes, float width)> Pretty;
};

// The default justification.
float JustifyBySpaces(Line& line, std::u32string_view runes, float width);

}  // namespace weft::text
