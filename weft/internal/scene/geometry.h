// Small geometry functions shared by painters and renderers: corner fitting,
// the rounded-rectangle distance, blur extents and image areas.
#pragma once

#include <array>

#include "weft/internal/scene/affine.h"
#include "weft/internal/scene/atlas.h"

namespace weft::scene {

using Radii = std::array<float, 4>;  // top-left, top-right, bottom-right, bottom-left

// Scales all radii by one factor ≤ 1 so that no side is shorter than the sum
// of its two corner radii; negative radii become 0.
Radii FitRadii(const Rect& box, Radii radii);

// The inner edge of a border: `box` shrunk by the border widths (top, right,
// bottom, left), each radius reduced by the larger of its two adjacent
// widths, then fitted. A continuous-corner shape is marked by negated radii;
// when any input radius is negative, all output radii are negated.
struct InnerShape {
  Rect box;
  Radii radii;
};
InnerShape InnerRadii(const Rect& box, const Radii& radii, const std::array<float, 4>& border);

// Signed distance from p to the rounded rectangle (negative inside); the
// corner radius is chosen by p's quadrant around the box centre.
float SDRoundRect(const Rect& box, Point p, const Radii& radii);

// What a blur of the backdrop needs.
struct Backdrop {
  IRect Area;       // device rectangle to read
  int Down = 1;     // downsampling factor: 1, 2, 4 or 8
  float Sigma = 0;  // remaining blur at the reduced scale
  int Radius = 0;   // kernel reach in reduced pixels
};
// `drawn` (when non-zero) clamps the area to the part actually drawn.
Backdrop BackdropOf(int64_t width, int64_t height, const Rect& box, float sigma, Point drawn = {});

// exp(−i² / (2s²)), and 1 when s ≤ 0.
float BlurWeight(float i, float s);

// `rect` with negative sizes normalised, rounded outward and intersected
// with the target (0, 0, width, height).
IRect ImageArea(int64_t width, int64_t height, const Rect& rect);

// The box rounded outward to whole pixels.
IRect RoundOut(const Rect& r);

}  // namespace weft::scene
