#include "weft/internal/raster/shape.h"

#include <algorithm>
#include <cmath>

namespace weft::raster {
namespace {

// Exponent of a fully continuous corner: chosen so that the curve passes the
// corner's diagonal where a circular arc of the nominal radius would
// (1.528665 (1 − 2^(−1/n)) = 1 − 1/√2), which keeps continuous and circular
// corners of the same radius visually the same size.
constexpr float kContinuousExponent = 3.2589f;

float boxCoverage1(float lo, float hi, float p) {
  return std::clamp(std::min(hi, p + 0.5f) - std::max(lo, p - 0.5f), 0.f, 1.f);
}

}  // namespace

Shape Shape::Make(const scene::Rect& box, const scene::Radii& radii, bool continuous) {
  Shape s;
  s.X = std::min(box.X, box.X + box.W);
  s.Y = std::min(box.Y, box.Y + box.H);
  s.W = std::fabs(box.W);
  s.H = std::fabs(box.H);
  scene::Radii abs = radii;
  for (float& v : abs) {
    if (v < 0) continuous = true;
    v = std::fabs(v);
  }
  s.r = scene::FitRadii(scene::Rect{s.X, s.Y, s.W, s.H}, abs);
  for (float v : s.r) s.round = s.round || v > 0;
  s.continuous = continuous && s.round;
  for (int c = 0; c < 4; c++) {
    const float r = s.r[c];
    Corner& k = s.corners[c];
    if (!s.continuous || r <= 0) {
      k = Corner{r, 2};
      continue;
    }
    // Neighbours: along the horizontal side and along the vertical side.
    const float rh = s.r[c ^ 1];  // TL↔TR, BR↔BL
    const float rv = s.r[3 - c];  // TL↔BL, TR↔BR
    auto blend = [&](float side, float rn) {
      return std::clamp((kContinuousReach - side / (r + rn)) / kContinuousBlendSpan, 0.f, 1.f);
    };
    // Where either side is too short for two full corners the corner turns
    // circular; taking the larger blend keeps the corner square within the
    // half of the shorter side, so corners never overlap.
    const float t = std::max(blend(s.W, rh), blend(s.H, rv));
    const float e = kContinuousReach * r;
    k.reach = e - (e - r) * t;
    k.n = 2 + (kContinuousExponent - 2) * (1 - t);
  }
  return s;
}

float Shape::cornerDistance(int c, float u, float v) const {
  // u, v ≥ 0: distances from the corner square's inner corner towards the
  // shape's corner. The L^n norm of (u, v) minus the reach is zero on the
  // corner curve, tangent to both edges with matching (zero) curvature.
  const Corner& k = corners[c];
  if (u <= 0) return v - k.reach;
  if (v <= 0) return u - k.reach;
  if (k.n == 2) return std::sqrt(u * u + v * v) - k.reach;
  const float m = std::max(u, v);
  const float a = std::pow(std::min(u, v) / m, k.n);
  return m * std::pow(1 + a, 1 / k.n) - k.reach;
}

float Shape::continuousCoverage(float px, float py) const {
  const float cx = X + W / 2, cy = Y + H / 2;
  const int c = (px < cx) ? (py < cy ? 0 : 3) : (py < cy ? 1 : 2);
  const float e = corners[c].reach;
  // Corner square's inner corner.
  const float ix = (c == 0 || c == 3) ? X + e : X + W - e;
  const float iy = (c == 0 || c == 1) ? Y + e : Y + H - e;
  const float sx = (c == 0 || c == 3) ? -1.f : 1.f;
  const float sy = (c == 0 || c == 1) ? -1.f : 1.f;
  const float u = (px - ix) * sx, v = (py - iy) * sy;
  if (e <= 0 || u <= 0 || v <= 0) return boxCoverage1(X, X + W, px) * boxCoverage1(Y, Y + H, py);
  const float d = cornerDistance(c, u, v);
  if (d > 2) return 0;
  if (d < -2) return 1;
  // The gradient's L1 norm (from steps of 1/16 pixel) turns the distance into
  // the coverage of a pixel square crossed by a locally straight edge.
  const float step = 1.f / 16;
  const float dx = cornerDistance(c, u + step * sx, v) - d;
  const float dy = cornerDistance(c, u, v + step * sy) - d;
  const float g = std::fabs(dx) + std::fabs(dy);
  return std::clamp(0.5f - (d / 16) / std::max(g, 1e-6f), 0.f, 1.f);
}

float Shape::Coverage(float px, float py) const {
  if (continuous) return continuousCoverage(px, py);
  const float cx = X + W / 2, cy = Y + H / 2;
  const float x = px - cx, y = py - cy;
  float r;
  if (x < 0 && y < 0)
    r = this->r[0];
  else if (y < 0)
    r = this->r[1];
  else if (x >= 0)
    r = this->r[2];
  else
    r = this->r[3];
  if (r <= 0) return boxCoverage1(X, X + W, px) * boxCoverage1(Y, Y + H, py);
  const float qx = std::fabs(x) - W / 2 + r, qy = std::fabs(y) - H / 2 + r;
  const float d = (qx > 0 && qy > 0) ? std::sqrt(qx * qx + qy * qy) - r : std::max(qx, qy) - r;
  return std::clamp(0.5f - d, 0.f, 1.f);
}

float Shape::inset(int c, float depth) const {
  const Corner& k = corners[c];
  const float e = k.reach;
  if (e <= 0 || depth >= e) return 0;
  if (depth <= 0) return e;
  const float v = e - depth;
  if (k.n == 2) return e - std::sqrt(e * e - v * v);
  // Solve u^n + v^n = e^n for u on the corner curve.
  const float u = e * std::pow(std::max(1 - std::pow(v / e, k.n), 0.f), 1 / k.n);
  return e - u;
}

void Shape::SolidSpan(int y, int& x0, int& x1) const {
  x0 = 0, x1 = 0;
  if (!(float(y) >= Y) || !(float(y + 1) <= Y + H)) return;
  float left = X, right = X + W;
  if (round) {
    // Depth into the top corners is measured at the row's top edge, into
    // the bottom corners at its bottom edge: the narrower end of the row.
    const float top = float(y) - Y, bottom = Y + H - float(y + 1);
    // Rows past every corner's reach (most rows) have no insets.
    const bool clear = top >= std::max(corners[0].reach, corners[1].reach) &&
                       bottom >= std::max(corners[2].reach, corners[3].reach);
    if (!clear) {
      left += std::max(inset(0, top), inset(3, bottom));
      right -= std::max(inset(1, top), inset(2, bottom));
    }
  }
  x0 = int(std::ceil(left));
  x1 = int(std::floor(right));
}

void Shape::Extent(int& x0, int& x1) const {
  x0 = int(std::floor(X));
  x1 = int(std::ceil(X + W));
}

void Shape::FlatSpan(int y, int& x0, int& x1, float& value) const {
  x0 = x1 = 0;
  value = 0;
  const float py = float(y) + 0.5f;
  const float cx = X + W / 2, cy = Y + H / 2;
  const bool top = py - cy < 0;
  // Columns whose box coverage along x is exactly 1: x ≥ X, x + 1 ≤ X + W.
  const int bx0 = int(std::ceil(X)), bx1 = int(std::floor(X + W));
  // The two halves, a column clear of the centre on either side (the
  // corner, and so the formula, is chosen by the side of the centre).
  const int leftEnd = int(std::floor(cx - 0.5f)) - 1;    // x + 0.5 < cx up to here
  const int rightStart = int(std::ceil(cx - 0.5f)) + 1;  // x + 0.5 > cx from here
  // Rounding slack for comparisons made in float at these coordinates.
  const double slack =
      1e-3 + 4e-6 * (std::fabs(double(X)) + std::fabs(double(Y)) + double(W) + double(H));
  // The flat columns of one half, as [a, b).
  auto half = [&](bool left, int& a, int& b) {
    const int c = left ? (top ? 0 : 3) : (top ? 1 : 2);
    a = left ? bx0 : std::max(bx0, rightStart);
    b = left ? std::min(bx1, leftEnd + 1) : bx1;
    if (continuous) {
      // Box coverage wherever the point is outside the corner square.
      const float e = corners[c].reach;
      const float iy = top ? Y + e : Y + H - e;
      const float v = (py - iy) * (top ? -1.f : 1.f);
      if (e <= 0 || v <= 0) return;
      // u ≤ 0: the centre lies on the inner side of the square's edge.
      if (left)
        a = std::max(a, int(std::ceil(double(X) + e - 0.5 + slack)));
      else
        b = std::min(b, int(std::floor(double(X) + W - e - 0.5 - slack)) + 1);
      return;
    }
    const float r = this->r[c];
    if (r <= 0) return;  // box coverage
    // The distance is qy − r wherever qx ≤ min(qy, 0): the column range
    // |px − cx| ≤ W/2 − r + min(qy, 0), narrowed by the slack.
    const float qy = std::fabs(py - cy) - H / 2 + r;
    const double reach = double(W) / 2 - r + std::min(double(qy), 0.) - slack;
    if (reach < 0) {
      a = b = 0;
      return;
    }
    a = std::max(a, int(std::ceil(double(cx) - reach - 0.5)));
    b = std::min(b, int(std::floor(double(cx) + reach - 0.5)) + 1);
  };
  int la, lb, ra, rb;
  half(true, la, lb);
  half(false, ra, rb);
  const bool hasL = lb > la, hasR = rb > ra;
  if (!hasL && !hasR) return;
  const float lv = hasL ? Coverage(float(la) + 0.5f, py) : 0.f;
  const float rv = hasR ? Coverage(float(ra) + 0.5f, py) : 0.f;
  if (hasL && hasR && lv == rv && lb >= leftEnd + 1 && ra <= rightStart) {
    // Both halves reach the centre with the same coverage: the columns
    // between them lie nearer the centre, so they are flat too.
    x0 = la, x1 = rb, value = lv;
  } else if (hasL && (!hasR || lb - la >= rb - ra)) {
    x0 = la, x1 = lb, value = lv;
  } else {
    x0 = ra, x1 = rb, value = rv;
  }
}

std::optional<scene::Op> PlainShadowFill(const scene::Op& shadow, float opacity) {
  if (shadow.Inset || shadow.Blur / 2 >= 0.5f || !shadow.Cast.Empty()) return std::nullopt;
  scene::Op plain;
  plain.Rect = shadow.Rect;
  plain.Radii = shadow.Radii;
  plain.Continuous = shadow.Continuous;
  plain.Transform = shadow.Transform;
  plain.Color = shadow.Color;
  plain.Opacity = opacity;
  return plain;
}

}  // namespace weft::raster
