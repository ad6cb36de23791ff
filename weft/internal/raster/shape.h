// Analytic coverage of (rounded) rectangles: exact box area for sharp
// corners, a signed distance at the pixel centre for circular corners, and a
// superellipse-like continuous-curvature corner.
#pragma once

#include <array>
#include <optional>

#include "weft/internal/scene/affine.h"
#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// Nominal continuous corners reach this many radii along each edge.
inline constexpr float kContinuousReach = 1.528665f;
inline constexpr float kContinuousBlendSpan = 0.528665f;  // kContinuousReach − 1

struct Corner {
  float reach = 0;  // e: the corner square's side
  float n = 2;      // exponent of the corner curve (2 = circular arc)
};

struct Shape {
  float X = 0, Y = 0, W = 0, H = 0;
  std::array<float, 4> r{};  // fitted radii (absolute), TL, TR, BR, BL
  bool continuous = false;
  bool round = false;  // any radius > 0
  std::array<Corner, 4> corners{};

  // Builds a shape from a box (negative sizes normalised) and radii; radii
  // are fitted, and negated radii (or `continuous`) select continuous corners.
  static Shape Make(const scene::Rect& box, const scene::Radii& radii, bool continuous);

  // Coverage (0..1) of the pixel whose centre is (px, py).
  float Coverage(float px, float py) const;

  // The columns [x0, x1) of row `y` (rows y .. y + 1) whose pixels are fully
  // inside; x1 ≤ x0 when none.
  void SolidSpan(int y, int& x0, int& x1) const;

  // The columns that can have any coverage in row y: [x0, x1).
  void Extent(int& x0, int& x1) const;

  // Columns [x0, x1) of row `y` that all have the same coverage, `value`:
  // away from the corners' curves a row's coverage depends on the row alone
  // (the partly covered top and bottom rows, the rows of a border). x1 ≤ x0
  // when there are none. Conservative: a column left out is merely
  // evaluated on its own.
  void FlatSpan(int y, int& x0, int& x1, float& value) const;

  // How far the corner curve lies inside the box edge at `depth` from the
  // corner's horizontal edge (the full reach at depth 0, 0 past the reach).
  float inset(int corner, float depth) const;

 private:
  float cornerDistance(int corner, float u, float v) const;
  float continuousCoverage(float px, float py) const;
};

// A drop shadow blurred too little to show (sigma below half a pixel) that
// casts no shape of its own draws as a plain fill of its shape: that fill,
// at the shadow's opacity; nothing for any other shadow. Every renderer
// draws such shadows this way.
std::optional<scene::Op> PlainShadowFill(const scene::Op& shadow, float opacity);

}  // namespace weft::raster
