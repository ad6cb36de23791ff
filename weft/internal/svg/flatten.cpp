/*
 * Turns path outlines into polylines appended to a Contours, splitting each cubic by its size in
 * device space. Flatten walks ops and points in step; `finish` seals each sub-path as a contour or
 * drops one that never drew.
 */
#include "weft/internal/svg/flatten.h"

#include <algorithm>
#include <cmath>

namespace weft::svg {

int CubicSegments(Point p0, Point p1, Point p2, Point p3) {
  double dx = std::fmax(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  double dy = std::fmax(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  // With h the length of the largest second differences, h = 30 gives sqrt(225) = 15 segments; a
  // cubic with evenly spaced collinear controls has h = 0 and gets one segment.
  double n = std::ceil(std::sqrt(7.5 * std::hypot(dx, dy)));
  if (!(n >= 1)) return 1;  // also catches NaN
  return static_cast<int>(std::fmin(n, kMaxCurveSegments));
}

void Flatten(const Path& path, const Matrix& device, bool to_device, Contours* out) {
  size_t k = 0;
  size_t start = out->pts.size();
  bool open = false;   // a sub-path is under way
  bool drawn = false;  // it has a segment or a close
  Point cur, sub_start;
  // A sub-path holding only a move is removed from the points.
  auto finish = [&](bool closed) {
    if (open && drawn) {
      // A sub-path of one point stays a (zero-length) sub-path.
      if (out->pts.size() - start == 1) out->pts.push_back(out->pts.back());
      out->EndContour(closed);
    } else if (open) {
      out->pts.resize(start);
    }
    open = drawn = false;
    start = out->pts.size();
  };
  auto emit = [&](Point p) { out->pts.push_back(to_device ? device.Apply(p) : p); };
  for (PathOp op : path.ops) {
    switch (op) {
      case PathOp::kMove:
        finish(false);
        cur = sub_start = path.pts[k++];
        emit(cur);
        open = true;
        break;
      case PathOp::kLine:
        cur = path.pts[k++];
        // A line or curve with no move before it starts its sub-path at the current point.
        if (!open) emit(cur), open = true;
        emit(cur);
        drawn = true;
        break;
      case PathOp::kCubic: {
        Point p1 = path.pts[k], p2 = path.pts[k + 1], p3 = path.pts[k + 2];
        k += 3;
        if (!open) emit(cur), open = true;
        int n = 1;
        // Once the output exceeds kMaxFlattenPoints points, each further cubic becomes its chord.
        if (out->pts.size() <= kMaxFlattenPoints) {
          n = CubicSegments(device.Apply(cur), device.Apply(p1), device.Apply(p2),
                            device.Apply(p3));
        }
        // Points are evaluated in user space and mapped by emit; an affine map gives the same
        // points either way.
        for (int i = 1; i < n; ++i) {
          double t = static_cast<double>(i) / n, u = 1 - t;
          double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          emit({w0 * cur.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                w0 * cur.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
        }
        emit(p3);
        cur = p3;
        drawn = true;
        break;
      }
      case PathOp::kClose: {
        if (!open) break;
        drawn = true;
        finish(true);
        cur = sub_start;  // the current point returns to the sub-path's start
        break;
      }
    }
  }
  finish(false);
}

}  // namespace weft::svg
