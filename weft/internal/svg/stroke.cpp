/*
 * Turns flattened user-space polylines into filled outline polygons in device space. Outline sets
 * the per-call state (style, transform, output, half width, tolerance), removes repeated points
 * from each sub-path, and sends it either to dashed or straight to polyline. dashed cuts the path
 * into open pieces along the dash pattern and passes each piece to polyline. polyline emits a
 * rectangle per segment plus join and cap shapes from join and wedge. Every shape ends in polygon,
 * which fixes its winding and appends it transformed to the output.
 */
#include "weft/internal/svg/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace weft::svg {
namespace {

constexpr double kPi = std::numbers::pi;

// Rotates a direction a quarter turn, (x, y) to (-y, x); a unit direction times hw_ gives the
// offset to one side of a segment.
Point perp(Point d) { return {-d.y, d.x}; }
// Zero-length input gives (1, 0) instead of dividing by zero, so callers always get a finite
// direction.
Point unit(Point d) {
  double l = Norm(d);
  return l > 0 ? d * (1 / l) : Point{1, 0};
}

}  // namespace

// Any negative, NaN or infinite entry, or a sum that is not positive and finite, gives an empty
// list. An odd list is repeated so even indices are always dashes and odd ones gaps: {2, 3, 4}
// becomes {2, 3, 4, 2, 3, 4}.
std::vector<double> NormalizeDashes(const std::vector<double>& raw) {
  double sum = 0;
  for (double v : raw) {
    if (!(v >= 0) || !std::isfinite(v)) return {};
    sum += v;
  }
  if (!(sum > 0) || !std::isfinite(sum)) return {};
  std::vector<double> out = raw;
  if (out.size() % 2 == 1) out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

void Stroker::Outline(const Contours& lines, const StrokeStyle& style, const Matrix& device,
                      Contours* out) {
  style_ = &style;
  device_ = device;
  out_ = out;
  // Zero, negative or NaN width, or a transform with no finite positive stretch, produces no
  // outline at all.
  hw_ = style.width / 2;
  double stretch = device.Stretch();
  if (!(hw_ > 0) || !(stretch > 0) || !std::isfinite(stretch)) return;
  // Tolerance converted from device pixels to user units: tolerance 0.1 under a stretch of 2 gives
  // 0.05.
  tol_ = style.tolerance / stretch;
  // The dash-piece cap counts across every sub-path of one call, not per sub-path.
  dash_pieces_ = 0;
  for (size_t i = 0; i < lines.Count(); ++i) {
    size_t b = lines.Begin(i), e = lines.ends[i];
    clean_.clear();
    for (size_t k = b; k < e; ++k) {
      Point p = lines.pts[k];
      // Exact repeats are dropped so no segment has zero length.
      if (clean_.empty() || p.x != clean_.back().x || p.y != clean_.back().y) clean_.push_back(p);
    }
    bool closed = lines.closed[i];
    // A closed path whose last point repeats the first would otherwise get a zero-length closing
    // segment.
    if (closed && clean_.size() > 1 && clean_.back().x == clean_.front().x &&
        clean_.back().y == clean_.front().y)
      clean_.pop_back();
    if (clean_.empty()) continue;
    if (!style.dashes.empty())
      dashed(clean_.data(), clean_.size(), closed);
    else
      polyline(clean_.data(), clean_.size(), closed);
  }
}

void Stroker::dashed(const Point* p, size_t n, bool closed) {
  const std::vector<double>& dash = style_->dashes;
  double total = 0;
  for (double v : dash) total += v;
  // Position in the pattern at the start of the sub-path.
  double off = std::fmod(style_->dash_offset, total);
  // fmod keeps the sign of the offset, so a negative result is wrapped into [0, total).
  if (off < 0) off += total;
  size_t idx = 0;
  // Skips whole entries covered by the offset. With dashes {4, 2} and offset 5, 5 >= 4 leaves 1
  // into entry 1, so rem is 1 and the path starts in a gap. A zero offset keeps idx at 0.
  while (off > 0 && off >= dash[idx]) {
    off -= dash[idx];
    idx = (idx + 1) % dash.size();
  }
  double rem = dash[idx] - off;
  bool on = idx % 2 == 0;
  piece_.clear();
  // Dedup means a zero-length dash leaves one point, which polyline draws as a dot for round and
  // square caps.
  auto add = [&](Point q) {
    if (piece_.empty() || q.x != piece_.back().x || q.y != piece_.back().y) piece_.push_back(q);
  };
  if (on) add(p[0]);
  // On a closed path the last dash runs into the closing segment and is emitted as its own open
  // piece, not joined to the first.
  size_t segs = closed ? n : n - 1;
  for (size_t s = 0; s < segs && dash_pieces_ < kMaxDashPieces; ++s) {
    Point a = p[s], b = p[(s + 1) % n];
    double len = Norm(b - a), pos = 0;
    // Only boundaries strictly inside the segment are taken, so len is positive here and pos / len
    // is defined. A boundary exactly at b leaves rem at 0 and switches at the start of the next
    // segment.
    while (len - pos > rem && dash_pieces_ < kMaxDashPieces) {
      pos += rem;
      Point q = a + (b - a) * (pos / len);
      add(q);
      // Ending a dash emits it; ending a gap leaves piece_ holding only the next dash's first
      // point.
      if (on) {
        polyline(piece_.data(), piece_.size(), false);
        piece_.clear();
      }
      ++dash_pieces_;
      on = !on;
      idx = (idx + 1) % dash.size();
      rem = dash[idx];
    }
    // Carries the unused part of the current entry into the next segment.
    rem -= len - pos;
    if (on) add(b);
  }
  if (on && !piece_.empty() && dash_pieces_ < kMaxDashPieces) {
    polyline(piece_.data(), piece_.size(), false);
  }
}

void Stroker::polygon(const Point* p, size_t n) {
  // A polygon that would pass the point cap is dropped whole, never truncated.
  if (out_->pts.size() + n > kMaxOutlinePoints) return;
  double area = 0;
  // The sign of the summed cross products gives the winding; negative ones are emitted in reverse
  // so every piece winds the same way. The test is done in user space, before the device
  // transform.
  for (size_t i = 0; i < n; ++i) area += Cross(p[i], p[(i + 1) % n]);
  if (area < 0) {
    for (size_t i = n; i-- > 0;) out_->pts.push_back(device_.Apply(p[i]));
  } else {
    for (size_t i = 0; i < n; ++i) out_->pts.push_back(device_.Apply(p[i]));
  }
  out_->EndContour(true);
}

void Stroker::wedge(Point c, double start, double sweep) {
  // Largest angular step whose chord stays within tol_ of the circle: the gap is hw_(1 -
  // cos(step/2)). For hw_ 1 and tol_ 0.1 the limit is about 0.90 rad, so a half circle needs
  // ceil(3.14 / 0.90) = 4 steps. fmax keeps asin's argument valid when tol_ exceeds 2 hw_.
  double limit = 2 * (kPi / 2 - std::asin(std::fmax(1 - tol_ / hw_, -1.0)));
  int n = limit > 0 ? static_cast<int>(std::ceil(std::fabs(sweep) / limit)) : 256;
  n = std::clamp(n, 1, 256);
  // A full circle gets at least 8 steps and no centre point; its first vertex is skipped because
  // the one at i = n repeats it.
  bool full = std::fabs(sweep) >= 2 * kPi - 1e-9;
  if (full) n = std::max(n, 8);
  // step keeps the sign of sweep, so negative sweeps run clockwise. Each of the n triangles has
  // area r² sin(step)/2 against the sector's hw_² step/2; a step of π/2 gives r ≈ 1.25 hw_.
  double step = sweep / n;
  // Enlarge the radius so the polygon's area equals the arc's.
  double r = hw_ * std::sqrt(std::fabs(step) / std::sin(std::fabs(step)));
  scratch_.clear();
  if (!full) scratch_.push_back(c);
  for (int i = full ? 1 : 0; i <= n; ++i) {
    double t = start + step * i;
    scratch_.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  polygon(scratch_.data(), scratch_.size());
}

void Stroker::join(Point v, Point d1, Point d2) {
  double cr = Cross(d1, d2), dt = Dot(d1, d2);
  if (std::fabs(cr) < 1e-12 && dt > 0) return;  // continues straight
  // s picks the side away from the turn, the outer corner where the two segment rectangles leave a
  // notch; their overlap already covers the inner side.
  double s = cr > 0 ? -1 : 1;
  Point o1 = perp(d1) * (s * hw_), o2 = perp(d2) * (s * hw_);
  // Signed angle from o1 to o2, the arc a round join sweeps; a full reversal gives ±π.
  double theta = std::atan2(Cross(o1, o2), Dot(o1, o2));
  Join j = style_->join;
  // A round join whose arc strays from its chord by less than tol_ is drawn as a bevel.
  if (j == Join::kRound && (1 - std::cos(std::fabs(theta) / 2)) * hw_ < tol_) j = Join::kBevel;
  if (j == Join::kRound) {
    wedge(v, std::atan2(o1.y, o1.x), theta);
    return;
  }
  if (j == Join::kMiter) {
    // With unit d1 and d2, c is the cosine of half the turn, so the miter reaches hw_ / c from the
    // vertex. A right angle has dt 0 and c ≈ 0.707, a ratio of 1.414, which is within a limit of
    // 4. The tip then lies 1.414 hw_ out along the offsets' bisector. c > 0 excludes a reversal,
    // whose miter is unbounded.
    double c = std::sqrt(std::fmax((1 + dt) / 2, 0.0));
    if (style_->miter * c >= 1 && c > 0) {
      Point tip = v + unit(o1 + o2) * (hw_ / c);
      Point q[4] = {v, v + o1, tip, v + o2};
      polygon(q, 4);
      return;
    }
  }
  // Bevel triangle, also used when a miter exceeds the limit.
  Point t[3] = {v, v + o1, v + o2};
  polygon(t, 3);
}

void Stroker::polyline(const Point* p, size_t n, bool closed) {
  // A single point is a dot: a full circle for round caps, an axis-aligned square of side 2 hw_
  // for square caps, nothing for butt.
  if (n == 1) {
    if (style_->cap == Cap::kRound) {
      wedge(p[0], 0, 2 * kPi);
    } else if (style_->cap == Cap::kSquare) {
      Point q[4] = {{p[0].x - hw_, p[0].y - hw_},
                    {p[0].x + hw_, p[0].y - hw_},
                    {p[0].x + hw_, p[0].y + hw_},
                    {p[0].x - hw_, p[0].y + hw_}};
      polygon(q, 4);
    }
    return;
  }
  size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    Point a = p[i], b = p[(i + 1) % n];
    Point d = unit(b - a), o = perp(d) * hw_;
    Point q[4] = {a + o, b + o, b - o, a - o};
    polygon(q, 4);
  }
  // Closed paths get a join at every vertex, p[0] included, and no caps.
  if (closed) {
    for (size_t i = 0; i < n; ++i) {
      Point prev = p[(i + n - 1) % n], v = p[i], next = p[(i + 1) % n];
      join(v, unit(v - prev), unit(next - v));
    }
    return;
  }
  for (size_t i = 1; i + 1 < n; ++i) join(p[i], unit(p[i] - p[i - 1]), unit(p[i + 1] - p[i]));
  Point d0 = unit(p[1] - p[0]), d1 = unit(p[n - 1] - p[n - 2]);
  switch (style_->cap) {
    case Cap::kButt:
      break;
    case Cap::kRound:
      // Start cap sweeps π from perp(d0) through -d0, behind the first point; the end cap starts
      // at -perp(d1) and sweeps through d1.
      wedge(p[0], std::atan2(d0.x, -d0.y), kPi);
      wedge(p[n - 1], std::atan2(-d1.x, d1.y), kPi);
      break;
    case Cap::kSquare: {
      // Square caps extend the stroke hw_ beyond each end along the path's direction.
      Point o0 = perp(d0) * hw_, e0 = p[0] - d0 * hw_;
      Point q0[4] = {e0 + o0, p[0] + o0, p[0] - o0, e0 - o0};
      polygon(q0, 4);
      Point o1 = perp(d1) * hw_, e1 = p[n - 1] + d1 * hw_;
      Point q1[4] = {p[n - 1] + o1, e1 + o1, e1 - o1, p[n - 1] - o1};
      polygon(q1, 4);
      break;
    }
  }
}

}  // namespace weft::svg
