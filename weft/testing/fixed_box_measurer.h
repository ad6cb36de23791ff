// A text measurer for tests and benchmarks: every code point is a box of
// the same size, so layouts are exact and independent of fonts.
#pragma once

#include <cstdint>

#include "weft/ui/text_measurer.h"

namespace weft::ui {

// Measures every code point as a fixed box: Advance × size wide; lines are
// LineHeight × size tall (or the style's line height) with the baseline at
// Ascent × size. Breaks at spaces, and inside words when a word does not fit
// (unless NoBreakWords). Spans are measured at the base size.
class FixedBoxMeasurer final : public TextMeasurer {
 public:
  float Advance = 0.5f;
  float LineHeight = 1.25f;
  float Ascent = 1.0f;
  uint64_t generation = 1;
  int64_t layouts = 0;  // how many layouts were made

  void Layout(const TextParams& p, TextLayout& out) override;
  uint64_t Generation() const override { return generation; }
};

}  // namespace weft::ui
