/*
 * Turns a Path's commands into per-subpath polylines in device pixels, then measures and cuts them
 * by arc length. flatten scales each point, applies the affine when it is set, and samples
 * quadratics and cubics as cubics at evenly spaced parameters. polylineLength and trimPolyline
 * walk the same segments, including the closing segment of closed subpaths, so trim fractions
 * match the measured length. Each function clears its output first, so the caller's buffers can be
 * reused.
 */
#include "weft/ui/path_flatten.h"

#include <algorithm>
#include <cmath>

namespace weft::ui {
namespace {

float dist(Point a, Point b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

Point lerp(Point a, Point b, float t) { return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}; }

}  // namespace

int curveSegments(float len) {
  // The negated test also sends zero, negative and NaN lengths to the minimum of 2.
  if (!(len > 0)) return 2;
  // A control polygon of 100 px gives ⌊2·10⌋ = 20 segments; 0.5 px gives 1, raised to 2; 1024 px
  // or more gives 64.
  const float n = std::floor(2 * std::sqrt(len));
  return static_cast<int>(std::clamp(n, 2.f, 64.f));
}

void flatten(const Path& p, float scale, const scene::Affine& t, polyline& out) {
  out.clear();
  // Points are scaled first and then mapped by the affine, so the affine works in device pixels.
  auto map = [&](Point q) {
    q = {q.X * scale, q.Y * scale};
    if (!t.Set) return q;
    const scene::Point r = t.Apply(q.X, q.Y);
    return Point{r.X, r.Y};
  };
  Point cur, start;
  bool open = false;  // a subpath has begun
  auto begin = [&](Point at) {
    out.starts.push_back(static_cast<uint32_t>(out.pts.size()));
    out.closed.push_back(0);
    out.pts.push_back(at);
    open = true;
  };
  for (const Path::Cmd& c : p.cmds()) {
    switch (c.op) {
      case Path::kMove:
        cur = start = map(c.p[0]);
        begin(cur);
        break;
      case Path::kLine: {
        // Drawing without an open subpath, for example after Close, starts a new subpath at the
        // current point, which Close reset to the closed subpath's start.
        if (!open) begin(cur);
        cur = map(c.p[0]);
        out.pts.push_back(cur);
        break;
      }
      case Path::kQuad:
      case Path::kCubic: {
        if (!open) begin(cur);
        Point p0 = cur, p1, p2, p3;
        if (c.op == Path::kQuad) {
          // Raised to a cubic: the same curve, one evaluation path.
          const Point q = map(c.p[0]);
          p3 = map(c.p[1]);
          // Degree elevation: the cubic's inner controls lie two thirds of the way from each end
          // to the quadratic's control point. Doing this after mapping is valid because affine
          // maps keep Bézier control points.
          p1 = lerp(p0, q, 2.f / 3);
          p2 = lerp(p3, q, 2.f / 3);
        } else {
          p1 = map(c.p[0]);
          p2 = map(c.p[1]);
          p3 = map(c.p[2]);
        }
        // The control polygon is at least as long as the curve, so it bounds the length used to
        // pick the count.
        const int n = curveSegments(dist(p0, p1) + dist(p1, p2) + dist(p2, p3));
        // Sampling starts at i = 1 because p0 is already the last point; at i = n the weights are
        // 0, 0, 0, 1, so the last point is p3 exactly.
        for (int i = 1; i <= n; ++i) {
          const float s = float(i) / n, u = 1 - s;
          const float a = u * u * u, b = 3 * u * u * s, cc = 3 * u * s * s, d = s * s * s;
          out.pts.push_back({a * p0.X + b * p1.X + cc * p2.X + d * p3.X,
                             a * p0.Y + b * p1.Y + cc * p2.Y + d * p3.Y});
        }
        cur = p3;
        break;
      }
      case Path::kClose:
        if (open) {
          // The closing segment is not stored as a point; the closed flag tells the length and
          // trim code to add it. A Close with no open subpath does nothing.
          out.closed.back() = 1;
          open = false;
          cur = start;
        }
        break;
    }
  }
}

float polylineLength(const polyline& in) {
  float total = 0;
  for (size_t i = 0; i < in.count(); ++i) {
    const size_t b = in.begin(i), e = in.end(i);
    for (size_t k = b; k + 1 < e; ++k) total += dist(in.pts[k], in.pts[k + 1]);
    // A closed subpath also counts the segment from its last point back to its first.
    if (in.closed[i] && e > b) total += dist(in.pts[e - 1], in.pts[b]);
  }
  return total;
}

float trimPolyline(const polyline& in, float start, float end, polyline& out) {
  out.clear();
  const float total = polylineLength(in);
  const float from = start * total, to = end * total;
  // An empty range returns 0 with an empty output; the full range 0..1 is exempt so that a path of
  // zero total length is still passed on. With total 200 and trim 0.25..0.75, from = 50 and to =
  // 150.
  if (!(to > from) && !(start == 0 && end == 1)) return 0;
  float at = 0, kept = 0;
  for (size_t i = 0; i < in.count(); ++i) {
    const size_t b = in.begin(i), e = in.end(i);
    if (e == b) continue;
    const bool closed = in.closed[i];
    // A closed subpath has one more segment, the wrap to its first point.
    const size_t segs = closed ? e - b : e - b - 1;
    const float before = at;
    bool begun = false;
    for (size_t s = 0; s < segs; ++s) {
      const Point a = in.pts[b + s], z = in.pts[s + 1 < e - b ? b + s + 1 : b];
      const float len = dist(a, z), s0 = at, s1 = at + len;
      at = s1;
      // Segments that only touch the kept range at one end add nothing.
      if (s1 < from || s0 > to || (len > 0 && (s1 == from || s0 == to))) continue;
      // Segment parameters of the range ends: a segment starting at 40 with length 20 and from =
      // 50 gives t0 = 0.5. A zero-length segment is kept whole.
      const float t0 = len > 0 ? std::clamp((from - s0) / len, 0.f, 1.f) : 0.f;
      const float t1 = len > 0 ? std::clamp((to - s0) / len, 0.f, 1.f) : 1.f;
      // The kept range is contiguous, so each input subpath yields at most one output subpath,
      // started at its first kept segment.
      if (!begun) {
        out.starts.push_back(static_cast<uint32_t>(out.pts.size()));
        out.closed.push_back(0);
        out.pts.push_back(lerp(a, z, t0));
        begun = true;
      }
      out.pts.push_back(lerp(a, z, t1));
      // The sum of kept pieces, returned as the kept length.
      kept += (t1 - t0) * len;
    }
    // A subpath of a single point (no segments) is kept when its position
    // lies in the range.
    if (segs == 0 && at >= from && at <= to) {
      out.starts.push_back(static_cast<uint32_t>(out.pts.size()));
      out.closed.push_back(0);
      out.pts.push_back(in.pts[b]);
      begun = true;
    }
    // The subpath is kept whole only when it lies entirely inside the range; only then is the
    // output closed, with its duplicated end point removed.
    if (begun && closed && before >= from && at <= to) {
      out.pts.pop_back();  // the closing point repeats the first
      out.closed.back() = 1;
    }
  }
  return kept;
}

}  // namespace weft::ui
