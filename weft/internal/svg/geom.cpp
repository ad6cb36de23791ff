/*
 * Implements the non-inline geometry operations: matrix rotation, inversion and largest stretch,
 * and two kinds of path bounds. TightBounds solves each cubic's derivative per axis and evaluates
 * the curve at those roots.
 */
#include "weft/internal/svg/geom.h"

#include <numbers>

namespace weft::svg {

Matrix Matrix::Rotate(double degrees) {
  // Reduces to [-180, 180], so 450 is seen as 90 and 270 as -90.
  double r = std::remainder(degrees, 360.0);
  // Quarter turns stay exact so icons rotated by them keep crisp pixel edges.
  if (r == 0) return {};
  if (r == 90) return {0, 1, -1, 0, 0, 0};
  if (r == -90) return {0, -1, 1, 0, 0, 0};
  if (r == 180 || r == -180) return {-1, 0, 0, -1, 0, 0};
  double t = r * std::numbers::pi / 180;
  double s = std::sin(t), c = std::cos(t);
  // Maps (1, 0) to (cos, sin), so in y-down space a positive angle turns clockwise.
  return {c, s, -s, c, 0, 0};
}

double Matrix::Stretch() const {
  // Largest singular value of the linear part.
  double p = a * a + b * b + c * c + d * d;
  double q = Determinant();
  double disc = std::sqrt(std::fmax(p * p / 4 - q * q, 0.0));
  return std::sqrt(std::fmax(p / 2 + disc, 0.0));
}

bool Matrix::Invert(Matrix* out) const {
  double det = Determinant();
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  *out = {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
  return true;
}

Box Path::ControlBounds() const {
  BoxBuilder bb;
  for (Point p : pts) bb.Add(p);
  return bb.Get();
}

namespace {

// Adds the extremes of one cubic coordinate (roots of the derivative).
void cubicExtremes(double p0, double p1, double p2, double p3, double* out, int* n) {
  // Derivative divided by 3 as at² + bt + c; only roots strictly inside (0, 1) are kept, so each
  // call adds at most two and ts[4] holds both axes.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  auto add = [&](double t) {
    if (t > 0 && t < 1) out[(*n)++] = t;
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) add(-c / b);
    return;
  }
  double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  double s = std::sqrt(disc);
  add((-b + s) / (2 * a));
  add((-b - s) / (2 * a));
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
  double u = 1 - t;
  double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
          w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

}  // namespace

Box Path::TightBounds() const {
  BoxBuilder bb;
  size_t k = 0;
  Point cur;
  for (PathOp op : ops) {
    switch (op) {
      case PathOp::kMove:
      case PathOp::kLine:
        cur = pts[k++];
        bb.Add(cur);
        break;
      case PathOp::kCubic: {
        Point p1 = pts[k], p2 = pts[k + 1], p3 = pts[k + 2];
        k += 3;
        double ts[4];
        int n = 0;
        cubicExtremes(cur.x, p1.x, p2.x, p3.x, ts, &n);
        cubicExtremes(cur.y, p1.y, p2.y, p3.y, ts, &n);
        for (int i = 0; i < n; ++i) bb.Add(cubicAt(cur, p1, p2, p3, ts[i]));
        bb.Add(p3);
        cur = p3;
        break;
      }
      case PathOp::kClose:
        break;
    }
  }
  return bb.Get();
}

}  // namespace weft::svg
