/*
 * Turns a Path into a one-byte coverage mask in device pixels. prepare flattens and optionally
 * trims the path, converts the polylines to contours, strokes them into an outline when a width is
 * given or fills them under the path's rule, then computes the mask's bounding box and a geometry
 * hash. It leaves the shape to draw in outline_ and the fill rule in evenOdd_, so rasterise must
 * follow the prepare of the same path; it may then be called once per tile of the job.
 */
#include "weft/ui/path_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace weft::ui {
namespace {

// Arcs of joins and caps keep their chords within this of the circle.
constexpr double kArcTolerance = 0.02;

// Begins from the FNV-1a offset basis and multiplies by its prime, but mixes whole 64-bit words
// and adds a shift-xor after each.
struct hasher {
  uint64_t h = 0xcbf29ce484222325ull;
  void word(uint64_t v) {
    h ^= v;
    h *= 0x100000001b3ull;
    h ^= h >> 29;
  }
  // Hashes the float's bit pattern, so 0.0 and −0.0 give different keys.
  void f(float v) { word(std::bit_cast<uint32_t>(v)); }
};

svg::Cap capOf(LineCap c) {
  switch (c) {
    case LineCap::Butt:
      return svg::Cap::kButt;
    case LineCap::Square:
      return svg::Cap::kSquare;
    case LineCap::Round:
      break;
  }
  return svg::Cap::kRound;
}

svg::Join joinOf(LineJoin j) {
  switch (j) {
    case LineJoin::Miter:
      return svg::Join::kMiter;
    case LineJoin::Bevel:
      return svg::Join::kBevel;
    case LineJoin::Round:
      break;
  }
  return svg::Join::kRound;
}

}  // namespace

pathResult pathScratch::prepare(const Path& p, float scale, const scene::Affine& t, float width) {
  pathResult r;
  flatten(p, scale, t, flat_);
  const polyline* src = &flat_;
  // Either the trimmed length or the whole flattened length; only the stroke fade below reads it.
  keptLength_ = 0;
  if (p.trimmed()) {
    keptLength_ = trimPolyline(flat_, p.trimStart(), p.trimEnd(), kept_);
    src = &kept_;
  } else {
    kept_.clear();
    keptLength_ = polylineLength(flat_);
  }
  // An empty result (empty stays true) is not an error, so notDrawn stays empty.
  if (src->pts.empty()) return r;

  // The polylines as the stroker and the rasteriser take them.
  lines_.Clear();
  for (size_t i = 0; i < src->count(); ++i) {
    for (size_t k = src->begin(i); k < src->end(i); ++k) {
      lines_.pts.push_back({src->pts[k].X, src->pts[k].Y});
    }
    lines_.EndContour(src->closed[i] != 0);
  }
  const svg::Contours* shape = &lines_;
  // The width is scaled but not mapped by the affine.
  const float lineWidth = width * scale;
  evenOdd_ = false;
  if (width > 0) {
    style_.width = lineWidth;
    style_.cap = capOf(p.cap());
    style_.join = joinOf(p.join());
    // A miter limit of 0 selects the default limit of 4.
    style_.miter = p.miter() == 0 ? 4 : p.miter();
    style_.tolerance = kArcTolerance;
    std::vector<double> dash;
    double period = 0;
    for (float d : p.dash()) {
      dash.push_back(double(d) * scale);
      period += double(d) * scale;
    }
    // An empty or all-zero dash list means a solid stroke.
    style_.dashes = period > 0 ? svg::NormalizeDashes(dash) : std::vector<double>{};
    style_.dash_offset = double(p.dashOffset()) * scale;
    outline_.Clear();
    stroker_.Outline(lines_, style_, svg::Matrix{}, &outline_);
    shape = &outline_;
    r.job.halfWidth = lineWidth / 2;
    // A short trimmed stroke with round or square caps would still show a full-width dot; it fades
    // instead, so width 10 with 4 px kept gives alpha 0.4.
    if (p.trimmed() && p.cap() != LineCap::Butt && keptLength_ < lineWidth) {
      r.alpha = keptLength_ / lineWidth;
    }
  } else {
    evenOdd_ = p.rule() == FillRule::EvenOdd;
  }
  if (shape->pts.empty()) return r;

  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const svg::Point& q : shape->pts) {
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  r.empty = false;
  // Box from x0 = 3.2 to x1 = 10.7: ⌈10.7 − 3⌉ + 1 = 9 pixels wide from origin 3.
  const double w = std::ceil(x1 - std::floor(x0)) + 1, h = std::ceil(y1 - std::floor(y0)) + 1;
  // The negated test also rejects NaN or infinite extents.
  if (!(w > 0 && h > 0 && w <= double(kPathSpanMax) && h <= double(kPathSpanMax))) {
    r.notDrawn = "it is wider or taller than float32 can place its points in (pathSpanMax)";
    return r;
  }
  r.job.x = static_cast<int>(std::floor(x0));
  r.job.y = static_cast<int>(std::floor(y0));
  r.job.w = static_cast<int>(w);
  r.job.h = static_cast<int>(h);

  // The key: the geometry relative to the mask's origin and what shapes it,
  // so a path moved by whole pixels reuses its mask.
  hasher hs;
  // Width and height packed into one word, so masks of different sizes hash apart.
  hs.word(uint64_t(r.job.w) << 32 | uint32_t(r.job.h));
  hs.word(evenOdd_ ? 1 : 0);
  for (size_t i = 0; i < shape->Count(); ++i) {
    hs.word(shape->ends[i]);
    for (size_t k = shape->Begin(i); k < shape->ends[i]; ++k) {
      // Coordinates relative to the mask origin: whole-pixel moves keep the key, fractional moves
      // change it.
      hs.f(float(shape->pts[k].x - r.job.x));
      hs.f(float(shape->pts[k].y - r.job.y));
    }
  }
  r.job.key = hs.h;
  // Fills are copied into outline_ so rasterise reads one buffer in both cases.
  if (shape != &outline_) outline_ = lines_;  // rasterise reads the outline
  return r;
}

void pathScratch::rasterise(const pathJob& job, int tx, int ty, int tw, int th, uint8_t* pix,
                            int stride) {
  // Shifts a copy so outline_ stays intact for the job's other tiles.
  moved_ = outline_;
  const double ox = double(job.x) + tx, oy = double(job.y) + ty;
  for (svg::Point& q : moved_.pts) q.x -= ox, q.y -= oy;
  raster_.Fill(moved_, evenOdd_, tw, th, &mask_);
  // The tile is cleared first because the filled mask may cover only a sub-rectangle at mask_.x,
  // mask_.y.
  for (int y = 0; y < th; ++y) std::memset(pix + size_t(y) * stride, 0, size_t(tw));
  for (int y = 0; y < mask_.h; ++y) {
    std::memcpy(pix + size_t(y + mask_.y) * stride + mask_.x, &mask_.a[size_t(y) * mask_.w],
                size_t(mask_.w));
  }
}

}  // namespace weft::ui
