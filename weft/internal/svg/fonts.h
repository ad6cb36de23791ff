// The fonts interface: how text inside SVG reaches the text system. The
// engine asks for a run's outline and metrics and fills or strokes the outline
// itself, so text takes part in paints, clips and masks like any shape.
#pragma once

#include <string_view>

#include "weft/internal/svg/geom.h"

namespace weft::svg {

struct FontRequest {
  std::string_view text;    // one run, white space already processed
  std::string_view family;  // CSS family list as written
  double size = 16;         // in user units
  int weight = 400;
  bool italic = false;
  double letter_spacing = 0;
};

struct TextOutline {
  Path path;           // glyph outlines, baseline at y = 0, starting at x = 0, y down
  double advance = 0;  // width of the run
  double ascent = 0;   // positive, above the baseline
  double descent = 0;  // positive, below the baseline
};

class Fonts {
 public:
  virtual ~Fonts() = default;
  // False when no font can draw the run; the run is then skipped.
  virtual bool Outline(const FontRequest& request, TextOutline* out) = 0;
};

}  // namespace weft::svg
