// Small scene builders shared by the rasteriser's tests.
#pragma once

#include <array>

#include "weft/internal/scene/scene.h"

namespace weft::raster::testing {

// An empty scene of w × h pixels cleared to `clear`.
inline scene::Scene blank(int w, int h, scene::Color clear = {}) {
  scene::Scene s;
  s.Width = w, s.Height = h;
  s.Clear = clear;
  return s;
}

// A solid fill of `r`, with rounded corners when `radii` is set.
inline scene::Op fillOp(scene::Rect r, scene::Color c, std::array<float, 4> radii = {}) {
  scene::Op op;
  op.Rect = r;
  op.Color = c;
  op.Radii = radii;
  return op;
}

}  // namespace weft::raster::testing
