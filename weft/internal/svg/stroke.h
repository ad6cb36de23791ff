// The stroker: outlines a polyline as a union of same-oriented polygons (one
// rectangle per segment, joins, caps) that the rasteriser fills with the
// non-zero rule, so overlapping pieces merge.
#pragma once

#include <cstdint>
#include <vector>

#include "weft/internal/svg/flatten.h"

namespace weft::svg {

enum class Cap : uint8_t { kButt = 0, kRound = 1, kSquare = 2 };
enum class Join : uint8_t { kMiter = 0, kRound = 1, kBevel = 2 };

struct StrokeStyle {
  double width = 1;
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  double miter = 4;
  std::vector<double> dashes;  // already validated and of even length; empty = solid
  double dash_offset = 0;
  // Round joins and caps keep their chords within this many device pixels
  // of the circle.
  double tolerance = 0.1;
};

constexpr size_t kMaxOutlinePoints = 2097151;
constexpr size_t kMaxDashPieces = 65536;

// Validates a dash list: empty (solid) for "none", negative entries or a sum
// <= 0; an odd-length list is repeated once.
std::vector<double> NormalizeDashes(const std::vector<double>& raw);

class Stroker {
 public:
  // `lines` are flattened in user space; the outline is appended to `out`
  // transformed by `device`.
  void Outline(const Contours& lines, const StrokeStyle& style, const Matrix& device,
               Contours* out);

 private:
  void polyline(const Point* p, size_t n, bool closed);
  void dashed(const Point* p, size_t n, bool closed);
  void polygon(const Point* p, size_t n);
  void wedge(Point c, double start, double sweep);
  void join(Point v, Point d1, Point d2);

  const StrokeStyle* style_ = nullptr;
  Matrix device_;
  Contours* out_ = nullptr;
  double hw_ = 0, tol_ = 0;
  size_t dash_pieces_ = 0;
  std::vector<Point> clean_, piece_, scratch_;
};

}  // namespace weft::svg
