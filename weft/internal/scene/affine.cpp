/*
 * Implements the transform operations. Each one returns early when a side is not set. Otherwise it
 * lifts the eight floats into a row-major 3 × 3 double matrix (toMat), works in doubles (mul, the
 * adjugate inverse) and converts back through AffineFromMatrix. That return path divides by |k|
 * and stores k's sign as Behind, so composed and inverted results are renormalised and become "not
 * set" when they land exactly on the identity.
 */
#include "weft/internal/scene/affine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace weft::scene {
namespace {

// Row-major 3 × 3: [a c x; b d y; g h k].
struct Mat3 {
  double m[9];
};

Mat3 toMat(const Affine& t) {
  if (!t.Set) return Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // Behind is stored as the sign of k, with k = −1 when set, so a round trip through
  // AffineFromMatrix restores the flag.
  return Mat3{{t.A, t.C, t.X, t.B, t.D, t.Y, t.G, t.H, t.Behind ? -1.0 : 1.0}};
}

Mat3 mul(const Mat3& l, const Mat3& r) {
  Mat3 o{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double s = 0;
      // This is the row-by-column product o = l · r, so applying o to a column vector applies r
      // first, which is why Mul passes *this as l and inner as r.
      for (int k = 0; k < 3; k++) s += l.m[i * 3 + k] * r.m[k * 3 + j];
      o.m[i * 3 + j] = s;
    }
  return o;
}

}  // namespace

Affine Affine::Translate(float tx, float ty) {
  // A zero offset returns the unset value, so callers can rely on Set instead of comparing
  // coefficients.
  if (tx == 0 && ty == 0) return Affine{};
  Affine t;
  t.A = 1, t.D = 1, t.X = tx, t.Y = ty, t.Set = true;
  return t;
}

Affine Affine::Scale(float sx, float sy) {
  if (sx == 1 && sy == 1) return Affine{};
  Affine t;
  t.A = sx, t.D = sy, t.Set = true;
  return t;
}

bool Affine::PureTranslation() const {
  return !Set || (A == 1 && D == 1 && B == 0 && C == 0 && G == 0 && H == 0 && !Behind);
}

Point Affine::Apply(Point p) const {
  if (!Set) return p;
  float x = A * p.X + C * p.Y + X;
  float y = B * p.X + D * p.Y + Y;
  // The divide runs only when G, H or Behind can make w differ from 1; clamping w at 1e-6 keeps it
  // from ever being zero or negative.
  if (G != 0 || H != 0 || Behind) {
    float w = G * p.X + H * p.Y + (Behind ? -1.f : 1.f);
    w = std::max(w, 1e-6f);
    x /= w;
    y /= w;
  }
  return Point{x, y};
}

Affine Affine::Mul(const Affine& inner) const {
  if (!Set) return inner;
  if (!inner.Set) return *this;
  Mat3 m = mul(toMat(*this), toMat(inner));
  return AffineFromMatrix(m.m);
}

std::optional<Affine> Affine::Inverse() const {
  if (Invalid) return std::nullopt;
  if (!Set) return Affine{};
  const Mat3 mat = toMat(*this);
  const double* m = mat.m;
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], k = m[8];
  // A0, B0 and C0 are the cofactors of the first row, and det is the cofactor expansion along it.
  double A0 = e * k - f * h, B0 = -(d * k - f * g), C0 = d * h - e * g;
  double det = a * A0 + b * B0 + c * C0;
  // Overflowing or near-zero determinants are rejected, e.g. [1 2; 2 4] with k = 1 gives det 1·4 +
  // 2·(−2) = 0.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  // Adjugate / determinant, row-major.
  double inv[9] = {A0, -(b * k - c * h), b * f - c * e, B0, a * k - c * g, -(a * f - c * d),
                   C0, -(a * h - b * g), a * e - b * d};
  for (double& v : inv) v /= det;
  Affine r = AffineFromMatrix(inv);
  // The inverse can still fail normalisation when its k entry, (a·e − b·d)/det, is near zero.
  if (r.Invalid) return std::nullopt;
  return r;
}

Rect Affine::Bounds(const Rect& r) const {
  // Negative sizes are normalised first, so a flipped rectangle gives the same box.
  float x0 = std::min(r.X, r.X + r.W), x1 = std::max(r.X, r.X + r.W);
  float y0 = std::min(r.Y, r.Y + r.H), y1 = std::max(r.Y, r.Y + r.H);
  if (!Set) return Rect{x0, y0, x1 - x0, y1 - y0};
  Point ps[4] = {Apply(x0, y0), Apply(x1, y0), Apply(x1, y1), Apply(x0, y1)};
  float minx = ps[0].X, maxx = ps[0].X, miny = ps[0].Y, maxy = ps[0].Y;
  for (const Point& p : ps) {
    minx = std::min(minx, p.X), maxx = std::max(maxx, p.X);
    miny = std::min(miny, p.Y), maxy = std::max(maxy, p.Y);
  }
  return Rect{minx, miny, maxx - minx, maxy - miny};
}

Affine Rotation(double degrees) {
  // The IEEE remainder lands in [−180, 180]: 450 becomes 90 and 270 becomes −90, both taking the
  // exact branches, while 180 and −180 stay as they are.
  double a = std::remainder(degrees, 360.0);
  Affine t;
  if (a == 0) return t;
  t.Set = true;
  if (a == 90) {
    t.A = 0, t.B = 1, t.C = -1, t.D = 0;
  } else if (a == -90) {
    t.A = 0, t.B = -1, t.C = 1, t.D = 0;
  } else if (a == 180 || a == -180) {
    t.A = -1, t.B = 0, t.C = 0, t.D = -1;
  } else {
    double r = a * std::numbers::pi / 180.0;
    double s = std::sin(r), c = std::cos(r);
    // With y pointing down, (1, 0) maps to (cos, sin), which turns clockwise on screen.
    t.A = float(c), t.B = float(s), t.C = float(-s), t.D = float(c);
  }
  return t;
}

Affine AffineFromMatrix(const double m[9]) {
  Affine t;
  for (int i = 0; i < 9; i++) {
    if (!std::isfinite(m[i])) {
      t.Invalid = true;
      return t;
    }
  }
  double k = m[8];
  // A near-zero k would blow up the division. Dividing by |k| rather than k keeps the sign in
  // Behind, e.g. k = −2 with x = 4 gives X = 2 and Behind set.
  if (std::fabs(k) < 1e-12) {
    t.Invalid = true;
    return t;
  }
  double s = 1.0 / std::fabs(k);
  t.A = float(m[0] * s), t.C = float(m[1] * s), t.X = float(m[2] * s);
  t.B = float(m[3] * s), t.D = float(m[4] * s), t.Y = float(m[5] * s);
  t.G = float(m[6] * s), t.H = float(m[7] * s);
  t.Behind = k < 0;
  // The identity is checked after scaling, so uniform multiples such as diag(2, 2, 2) also become
  // "not set".
  bool identity = t.A == 1 && t.B == 0 && t.C == 0 && t.D == 1 && t.X == 0 && t.Y == 0 &&
                  t.G == 0 && t.H == 0 && !t.Behind;
  if (identity) return Affine{};
  t.Set = true;
  return t;
}

}  // namespace weft::scene
