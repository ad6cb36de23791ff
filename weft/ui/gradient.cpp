// Gradient paints: the geometry of linear, radial and conic gradients over a
// device box, and their stops in the scene's stop list.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "weft/ui/painter.h"

namespace weft::ui {
namespace {

// Converts degrees to radians; gradient angles are given in degrees.
constexpr float kRadians = std::numbers::pi_v<float> / 180;

// The centre of a centred gradient: fractions of the box, both 0 meaning the
// middle.
scene::Point centreOf(const scene::Rect& r, Point c) {
  if (c.X == 0 && c.Y == 0) c = {0.5f, 0.5f};
  return {r.X + c.X * r.W, r.Y + c.Y * r.H};
}

}  // namespace

// Appends at most kMaxStops stops to the scene's stop list and returns their index range [from,
// end). Positions are clamped to 0..1 and never decrease: 0.5 then 0.3 stores 0.5, 0.5.
std::array<uint32_t, 2> Painter::placeStops(const std::vector<GradientStop>& stops) {
  const auto from = static_cast<uint32_t>(scene_->Stops.size());
  float at = 0;
  const size_t n = std::min<size_t>(stops.size(), scene::kMaxStops);
  for (size_t i = 0; i < n; ++i) {
    const float pos = std::clamp(stops[i].At, 0.f, 1.f);
    at = i == 0 ? pos : std::max(at, pos);
    scene_->Stops.push_back(scene::Stop{sceneColor(stops[i].Color), at});
  }
  return {from, static_cast<uint32_t>(scene_->Stops.size())};
}

void Painter::linearPaint(scene::Op& op, const scene::Rect& r, const LinearGradient& g) {
  const float theta = g.Angle * kRadians;
  // Angle 0 points up and 90 points right, since y grows downwards.
  const float dx = std::sin(theta), dy = -std::cos(theta);
  const float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  // Half the extent of the box's corners projected onto the direction, so the line ends at the
  // corners: a 100 x 50 box at 90 degrees gives 50.
  const float half = (std::fabs(r.W * dx) + std::fabs(r.H * dy)) / 2;
  const float x0 = cx - half * dx, y0 = cy - half * dy;
  const float x1 = cx + half * dx, y1 = cy + half * dy;
  if (!g.Stops.empty()) {
    op.Paint = g.Oklab ? scene::kLinearStopsOklab : scene::kLinearStops;
    op.Stops = placeStops(g.Stops);
    // A box spanning under half a pixel gets a half-pixel line instead, so the two points never
    // coincide.
    op.Gradient = half < 0.25f ? std::array<float, 4>{x0, y0, x0 + dx / 2, y0 + dy / 2}
                               : std::array<float, 4>{x0, y0, x1, y1};
    return;
  }
  float start = g.Start, end = g.End;
  // Start and End both 0 mean the whole line.
  if (start == 0 && end == 0) end = 1;
  const float ax = x0 + (x1 - x0) * start, ay = y0 + (y1 - y0) * start;
  float bx = x0 + (x1 - x0) * end, by = y0 + (y1 - y0) * end;
  // A span shorter than half a pixel is widened: the end is placed half a pixel past the start
  // along the direction.
  if ((end - start) * 2 * half < 0.5f) bx = ax + dx / 2, by = ay + dy / 2;
  op.Paint = g.Oklab ? scene::kLinearOklab : scene::kLinear;
  op.Color = sceneColor(g.From);
  op.Color2 = sceneColor(g.To);
  op.Gradient = {ax, ay, bx, by};
}

void Painter::radialPaint(scene::Op& op, const scene::Rect& r, const RadialGradient& g) {
  const scene::Point c = centreOf(r, g.Center);
  float radius = g.Radius * scale_;
  // A zero, negative or NaN radius reaches the farthest corner: centred in 100 x 50, that is
  // hypot(50, 25) ≈ 55.9.
  if (!(radius > 0)) {
    const float fx = std::max(c.X - r.X, r.X + r.W - c.X);
    const float fy = std::max(c.Y - r.Y, r.Y + r.H - c.Y);
    radius = std::hypot(fx, fy);
  }
  op.Paint = g.Oklab ? scene::kRadialOklab : scene::kRadial;
  op.Stops = placeStops(g.Stops);
  op.Gradient = {c.X, c.Y, std::max(radius, 0.5f), 0};
}

void Painter::conicPaint(scene::Op& op, const scene::Rect& r, const ConicGradient& g) {
  const scene::Point c = centreOf(r, g.Center);
  op.Paint = g.Oklab ? scene::kConicOklab : scene::kConic;
  op.Stops = placeStops(g.Stops);
  op.Gradient = {c.X, c.Y, g.Angle * kRadians, 0};
}

void Painter::FillGradient(Rect box, float radius, const LinearGradient& g) {
  scene::Op op = boxOp(box, radius);
  linearPaint(op, op.Rect, g);
  emit(op);
}

void Painter::FillRadialGradient(Rect box, float radius, const RadialGradient& g) {
  scene::Op op = boxOp(box, radius);
  radialPaint(op, op.Rect, g);
  emit(op);
}

}  // namespace weft::ui
