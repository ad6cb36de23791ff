// Curve flattening: paths become polylines, counted in device pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "weft/internal/svg/geom.h"

namespace weft::svg {

// Polylines, one per sub-path: points pts[ends[i-1] .. ends[i]).
struct Contours {
  std::vector<Point> pts;
  std::vector<size_t> ends;
  std::vector<uint8_t> closed;  // per sub-path: ended with a close command

  void Clear() { pts.clear(), ends.clear(), closed.clear(); }
  size_t Count() const { return ends.size(); }
  size_t Begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
  void EndContour(bool is_closed) { ends.push_back(pts.size()), closed.push_back(is_closed); }
};

// Segments per cubic are capped; beyond this many points a flattening emits
// one segment per curve, so hostile documents cannot exhaust memory.
constexpr int kMaxCurveSegments = 1000;
constexpr size_t kMaxFlattenPoints = 1048576;

// Segments for the cubic p0..p3 given in device space.
int CubicSegments(Point p0, Point p1, Point p2, Point p3);

// Flattens `path`. Subdivision is chosen for the curve as it appears after
// `device`; the points are stored after `device` when `to_device`, else in the
// path's own (user) space — the stroker outlines in user space.
void Flatten(const Path& path, const Matrix& device, bool to_device, Contours* out);

}  // namespace weft::svg
