/*
 * Pure geometry helpers for rounded rectangles, borders and backdrop blurs, all in floating-point
 * device pixels. FitRadii is the shared last step that keeps corner radii within their sides, and
 * InnerRadii builds on it to derive a border's inner edge. BackdropOf uses RoundOut to turn a
 * grown box into the integer pixel area a blur must read. None of the functions keep state, so
 * they may be called in any order.
 */
#include "weft/internal/scene/geometry.h"

#include <algorithm>
#include <cmath>

namespace weft::scene {

Radii FitRadii(const Rect& box, Radii r) {
  for (float& v : r) v = std::max(v, 0.f);
  float f = 1;
  auto limit = [&](float side, float sum) {
    // Each side allows the factor side / (sum of its two radii); a zero sum sets no limit, so a
    // box without radii keeps f = 1.
    if (sum > 0) f = std::min(f, side / sum);
  };
  const float w = std::fabs(box.W), h = std::fabs(box.H);
  // Example: a 100 × 40 box with radii 30, 30, 30, 0 limits f to 100/60, 100/30, 40/30 and 40/60,
  // so every radius is scaled by 2/3.
  limit(w, r[0] + r[1]);
  limit(w, r[3] + r[2]);
  limit(h, r[0] + r[3]);
  limit(h, r[1] + r[2]);
  f = std::max(f, 0.f);
  if (f < 1)
    for (float& v : r) v *= f;
  return r;
}

InnerShape InnerRadii(const Rect& box, const Radii& radii, const std::array<float, 4>& b) {
  const float top = b[0], right = b[1], bottom = b[2], left = b[3];
  bool continuous = false;
  // A single negative radius marks the whole shape as continuous; magnitudes are used below and
  // the sign is put back on all four outputs.
  for (float v : radii) continuous = continuous || v < 0;
  InnerShape s;
  s.box = Rect{box.X + left, box.Y + top, std::max(box.W - left - right, 0.f),
               std::max(box.H - top - bottom, 0.f)};
  Radii r;
  // Each corner loses the wider of its two adjoining borders, e.g. radius 10 with top 2 and left 8
  // leaves 2.
  r[0] = std::max(std::fabs(radii[0]) - std::max(top, left), 0.f);
  r[1] = std::max(std::fabs(radii[1]) - std::max(top, right), 0.f);
  r[2] = std::max(std::fabs(radii[2]) - std::max(bottom, right), 0.f);
  r[3] = std::max(std::fabs(radii[3]) - std::max(bottom, left), 0.f);
  s.radii = FitRadii(s.box, r);
  if (continuous)
    for (float& v : s.radii) v = -v;
  return s;
}

float SDRoundRect(const Rect& box, Point p, const Radii& radii) {
  const float cx = box.X + box.W / 2, cy = box.Y + box.H / 2;
  const float x = p.X - cx, y = p.Y - cy;
  float r;
  // Points exactly on a centre line go to the right or bottom corners, so x = 0 with y < 0 uses
  // the top-right radius.
  if (x < 0 && y < 0)
    r = radii[0];
  else if (y < 0)
    r = radii[1];
  else if (x >= 0)
    r = radii[2];
  else
    r = radii[3];
  r = std::fabs(r);
  // q is p's offset beyond the rectangle inset by r; when both parts are positive p lies past the
  // arc's centre and the distance is to the arc, otherwise to the nearest straight side.
  const float qx = std::fabs(x) - box.W / 2 + r, qy = std::fabs(y) - box.H / 2 + r;
  if (qx > 0 && qy > 0) return std::sqrt(qx * qx + qy * qy) - r;
  return std::max(qx, qy) - r;
}

Backdrop BackdropOf(int64_t width, int64_t height, const Rect& box, float sigma, Point drawn) {
  Backdrop b;
  const float s = std::max(sigma, 0.f);
  int f = 1;
  while (f < 8 && s / (2.f * f) >= 2) f *= 2;
  b.Down = f;
  // Removes f²/12, the variance of averaging over f pixels, and expresses the rest in reduced
  // pixels: sigma 20 at f = 8 gives √(400 − 64/12)/8 ≈ 2.48, so Radius = ⌈7.45⌉ = 8.
  b.Sigma = s > 0 ? std::sqrt(std::max(s * s - float(f * f) / 12.f, 0.f)) / f : 0;
  b.Radius = int(std::ceil(3 * b.Sigma));
  // The box grows by the kernel reach plus one reduced pixel, both converted to device pixels.
  const float grow = float(f + f * b.Radius);
  IRect area = RoundOut(Rect{box.X - grow, box.Y - grow, box.W + 2 * grow, box.H + 2 * grow});
  int64_t w = width, h = height;
  // A drawn extent clamps both dimensions once either of its parts is positive.
  if (drawn.X > 0 || drawn.Y > 0) {
    w = std::min<int64_t>(w, int64_t(std::ceil(drawn.X)));
    h = std::min<int64_t>(h, int64_t(std::ceil(drawn.Y)));
  }
  b.Area = area.Intersect(IRect{0, 0, int(w), int(h)});
  return b;
}

float BlurWeight(float i, float s) {
  if (s <= 0) return 1;
  return std::exp(-i * i / (2 * s * s));
}

IRect RoundOut(const Rect& r) {
  const float x0 = std::min(r.X, r.X + r.W), x1 = std::max(r.X, r.X + r.W);
  const float y0 = std::min(r.Y, r.Y + r.H), y1 = std::max(r.Y, r.Y + r.H);
  // Clamp before converting: far-off or non-finite boxes must not overflow.
  auto lo = [](float v) { return int(std::clamp(std::floor(v), -1e9f, 1e9f)); };
  auto hi = [](float v) { return int(std::clamp(std::ceil(v), -1e9f, 1e9f)); };
  // Also rejects NaN, because comparisons with it are false; the result is then a default IRect.
  if (!(x1 >= x0) || !(y1 >= y0)) return IRect{};
  return IRect{lo(x0), lo(y0), hi(x1), hi(y1)};
}

IRect ImageArea(int64_t width, int64_t height, const Rect& rect) {
  return RoundOut(rect).Intersect(IRect{0, 0, int(width), int(height)});
}

}  // namespace weft::scene
