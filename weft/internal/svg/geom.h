// Small geometry values of the SVG engine: points, 2 × 3 matrices, boxes and
// path outlines. Doubles throughout: icons are tiny, but documents drawn large
// and deep transform chains lose visible precision in floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace weft::svg {

struct Point {
  double x = 0, y = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double Norm(Point a) { return std::hypot(a.x, a.y); }

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix Rotate(double degrees);

  Point Apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Point ApplyVector(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  double Determinant() const { return a * d - b * c; }
  // The largest factor by which the matrix lengthens any vector.
  double Stretch() const;
  // False when the matrix is singular (nothing drawn through it is visible).
  bool Invert(Matrix* out) const;
};

// this · m: m is applied first, then this.
inline Matrix operator*(const Matrix& l, const Matrix& r) {
  return {l.a * r.a + l.c * r.b, l.b * r.a + l.d * r.b,       l.a * r.c + l.c * r.d,
          l.b * r.c + l.d * r.d, l.a * r.e + l.c * r.f + l.e, l.b * r.e + l.d * r.f + l.f};
}

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // empty when x1 <= x0 or y1 <= y0
  bool Empty() const { return !(x1 > x0 && y1 > y0); }
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

// Grows a box to include points; starts "inverted" so the first point sets it.
struct BoxBuilder {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void Add(Point p) {
    x0 = p.x < x0 ? p.x : x0, y0 = p.y < y0 ? p.y : y0;
    x1 = p.x > x1 ? p.x : x1, y1 = p.y > y1 ? p.y : y1;
  }
  bool Any() const { return x0 <= x1; }
  Box Get() const { return Any() ? Box{x0, y0, x1, y1} : Box{}; }
};

enum class PathOp : uint8_t { kMove, kLine, kCubic, kClose };

// A path outline: operations with their points (move and line: 1, cubic: 3,
// close: 0). Quadratics and arcs are converted to cubics when read.
struct Path {
  std::vector<PathOp> ops;
  std::vector<Point> pts;

  bool Empty() const { return ops.empty(); }
  void MoveTo(Point p) { ops.push_back(PathOp::kMove), pts.push_back(p); }
  void LineTo(Point p) { ops.push_back(PathOp::kLine), pts.push_back(p); }
  void CubicTo(Point c1, Point c2, Point p) {
    ops.push_back(PathOp::kCubic);
    pts.push_back(c1), pts.push_back(c2), pts.push_back(p);
  }
  void Close() { ops.push_back(PathOp::kClose); }
  // Bounds of the control polygon (what bounding-box units of SVG use is the
  // tight box; for the cubic circles and rounded corners the engine makes, the
  // control points are extremes, and for general curves the difference is small).
  Box ControlBounds() const;
  Box TightBounds() const;
};

}  // namespace weft::svg
