/*
 * Rasterises a slice [from, to) of a scene's ops into one area of an 8-bit, 4-byte-per-pixel
 * premultiplied target. Render clears the area unless the first op covers it, replays the clip
 * pushes and pops that come before `from`, and dispatches each op to fill, shadow, glyphs, image,
 * hole or effect. The drawing methods share the Worker's per-call state: target, scene, area, clip
 * stack, paint sources and the current op's occluder shapes. Occluders builds the table that
 * Render takes as `occluders`, and fill skips the columns those later opaque ops will overwrite.
 * Untransformed fills draw each row as a solid interior span, flat runs of equal coverage and
 * per-pixel edge runs.
 */
#include "weft/internal/raster/worker.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "weft/internal/raster/blurred_image.h"
#include "weft/internal/raster/video.h"
#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/text_coverage.h"

namespace weft::raster {
namespace {

// An Opacity of 0 stands for unset, which means full opacity.
float opacityOf(const scene::Op& op) { return op.Opacity == 0 ? 1.f : op.Opacity; }

// Per-channel product of two premultiplied colours (a tint).
RGBAf tint(const RGBAf& a, const RGBAf& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// The dash coverage factor (0..1) of a border pixel. The pixel is assigned to the nearest edge of
// positive width, measured in units of that width. Positions run clockwise from the start of that
// edge. The result is 0 when no edge has a width.
float DashFactor(const Shape& o, const std::array<float, 4>& b, float px, float py) {
  // The nearest edge in units of its own width; ties prefer top, right,
  // bottom, left.
  const float d[4] = {(py - o.Y), (o.X + o.W - px), (o.Y + o.H - py), (px - o.X)};
  int edge = -1;
  float best = 0;
  for (int e = 0; e < 4; e++) {
    if (!(b[e] > 0)) continue;
    const float v = d[e] / b[e];
    if (edge < 0 || v < best) edge = e, best = v;
  }
  if (edge < 0) return 0;
  const float w = b[edge];
  float pos, len;
  switch (edge) {
    case 0:
      pos = px - o.X, len = o.W;
      break;
    case 1:
      pos = py - o.Y, len = o.H;
      break;
    case 2:
      pos = o.X + o.W - px, len = o.W;
      break;
    default:
      pos = o.Y + o.H - py, len = o.H;
      break;
  }
  // Dashes are about three widths long, in an odd number of segments, so each edge starts and ends
  // on a dash. Example: len = 100, w = 2: (100/6 + 1)/2 = 8.83, which rounds to k = 9, giving n =
  // 17 segments of 5.88.
  const int k = std::max(1, int(std::floor((len / (3 * w) + 1) / 2 + 0.5f)));
  const int n = 2 * k - 1;
  const float seg = len / n;
  if (!(seg > 0)) return 0;
  const int idx = std::clamp(int(std::floor(pos / seg)), 0, n - 1);
  const float t = pos - idx * seg;
  const float dist = std::min(t, seg - t);
  // Signed distance to the nearest segment boundary, negative inside a dash.
  float sd = (idx % 2 == 0) ? -dist : dist;
  if (pos < 0) sd = -pos;  // before the first dash / after the last one
  if (pos > len) sd = pos - len;
  // The edge is a half-pixel ramp: sd = 0 gives 0.5, and a pixel one unit inside a dash gives 1.
  return std::clamp(0.5f - sd, 0.f, 1.f);
}

namespace {

// The search also stops once two occluders are found, matching the two slots per op.
constexpr size_t kOccluderLookahead = 16;

bool occludes(const scene::Op& op) {
  if (op.Kind != scene::kFill || op.Transform.Set || op.Color.A != 255 ||
      !(op.Opacity == 0 || op.Opacity == 1) || !(op.Rect.W > 0) || !(op.Rect.H > 0))
    return false;
  if (op.Paint == scene::kSolid) return true;
  // A two-colour linear gradient of opaque colours stores its solid span
  // without reading what is under it; only without a border, whose ring
  // pixels inside that span are blended with the gradient's colour.
  const bool border = op.BorderColor.A > 0 && (op.Border[0] > 0 || op.Border[1] > 0 ||
                                               op.Border[2] > 0 || op.Border[3] > 0);
  return op.Paint == scene::kLinear && op.Color2.A == 255 && !op.BorderPaint && !border;
}

// True when `op` is drawn first over `area` and paints every pixel of it
// opaquely: an opaque solid rectangle without corners or border, whose
// solid span is block-copied over every row it covers.
bool paintsOver(const scene::Op& op, const scene::IRect& area) {
  const bool border = op.BorderColor.A > 0 && (op.Border[0] > 0 || op.Border[1] > 0 ||
                                               op.Border[2] > 0 || op.Border[3] > 0);
  if (op.Kind != scene::kFill || op.Transform.Set || op.Transform.Invalid ||
      op.Paint != scene::kSolid || op.Color.A != 255 || !(op.Opacity == 0 || op.Opacity == 1) ||
      border || op.Radii != std::array<float, 4>{} || !(op.Rect.W > 0) || !(op.Rect.H > 0))
    return false;
  return op.Rect.X <= float(area.X0) && op.Rect.Y <= float(area.Y0) &&
         op.Rect.X + op.Rect.W >= float(area.X1) && op.Rect.Y + op.Rect.H >= float(area.Y1);
}

}  // namespace

// Records, for each fill or shadow op, up to two later ops within kOccluderLookahead that will
// overwrite parts of it opaquely; unused slots stay −1. A clip push or pop ends the search,
// because later ops would then draw under another clip. An effect also ends it, because an effect
// can read what lies behind it.
void Occluders(const scene::Scene& s, std::vector<std::array<int32_t, 2>>& out) {
  out.assign(s.Ops.size(), {-1, -1});
  for (size_t i = 0; i < s.Ops.size(); i++) {
    const uint8_t k = s.Ops[i].Kind;
    if (k != scene::kFill && k != scene::kShadow) continue;
    int found = 0;
    for (size_t j = i + 1; j < s.Ops.size() && j <= i + kOccluderLookahead && found < 2; j++) {
      const scene::Op& o = s.Ops[j];
      if (o.Kind == scene::kPushClip || o.Kind == scene::kPopClip || o.Kind == scene::kEffect)
        break;
      if (occludes(o)) out[i][found++] = int32_t(j);
    }
  }
}

// Merges the occluders' solid spans in row y, limited to the clip's fully covered columns [c0,
// c1), into one interval [o0, o1) that need not be drawn. The interval is empty when o1 ≤ o0. The
// longest span wins, spans that overlap or touch it are merged in, and disjoint ones are dropped.
// Example: [10, 20) then [15, 40) gives [10, 40), while [10, 20) then [30, 35) keeps [10, 20).
void Worker::occluded(int y, int c0, int c1, int& o0, int& o1) const {
  o0 = o1 = 0;
  for (int k = 0; k < nocc_; k++) {
    int a, b;
    occ_[k].SolidSpan(y, a, b);
    a = std::max(a, c0), b = std::min(b, c1);
    if (b <= a) continue;
    if (o1 <= o0 || b - a > o1 - o0) {
      if (o1 > o0 && a <= o1 && b >= o0) a = std::min(a, o0), b = std::max(b, o1);
      o0 = a, o1 = b;
    } else if (a <= o1 && b >= o0) {
      o0 = std::min(a, o0), o1 = std::max(b, o1);
    }
  }
}

// False when nothing of the box is left inside the area and the clip's bounding box.
bool Worker::span(const scene::IRect& box, scene::IRect& out) const {
  out = box.Intersect(area_).Intersect(clips_.Box());
  return !out.Empty();
}

void Worker::Render(const Image& target, const scene::Scene& s,
                    std::span<const scene::IRect> bounds,
                    std::span<const std::shared_ptr<scene::Image>> blurred,
                    const scene::IRect& area, size_t from, size_t to, bool clear,
                    std::span<const std::array<int32_t, 2>> occluders) {
  target_ = &target;
  scene_ = &s;
  area_ = area.Intersect(scene::IRect{0, 0, target.W, target.H});
  clips_.Reset(area_);
  if (area_.Empty()) return;
  // A first op that paints every pixel of the area opaquely (a window's
  // background) makes clearing it first pointless.
  if (clear && !(from == 0 && to > 0 && !s.Ops.empty() && paintsOver(s.Ops[0], area_))) {
    const Pixel c = Pixel::From(Premultiply(s.Clear));
    for (int y = area_.Y0; y < area_.Y1; y++) {
      uint8_t* row = target.At(area_.X0, y);
      const int n = area_.X1 - area_.X0;
      // An all-zero colour is a byte fill. Otherwise the first pixel is copied and the filled
      // prefix then doubles, e.g. 5 pixels (20 bytes) copy 4, then 8, then 4 bytes.
      if (c.a == 0 && c.r == 0 && c.g == 0 && c.b == 0) {
        std::fill(row, row + size_t(n) * 4, 0);
      } else {
        std::memcpy(row, &c, 4);
        for (size_t done = 4, total = size_t(n) * 4; done < total;) {
          const size_t step = std::min(done, total - done);
          std::memcpy(row + done, row, step);
          done += step;
        }
      }
    }
  }
  // Replaying earlier pushes and pops gives the same clip stack as drawing every op from the
  // start.
  to = std::min(to, s.Ops.size());
  for (size_t i = 0; i < from && i < to; i++) {
    if (s.Ops[i].Kind == scene::kPushClip) clips_.Push(s, s.Ops[i]);
    if (s.Ops[i].Kind == scene::kPopClip) clips_.Pop();
  }
  for (size_t i = from; i < to; i++) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == scene::kPushClip) {
      clips_.Push(s, op);
      continue;
    }
    if (op.Kind == scene::kPopClip) {
      clips_.Pop();
      continue;
    }
    // Bounds, when given, let ops outside this area be skipped. An empty clip, or an op whose
    // transform is marked invalid, draws nothing.
    if (i < bounds.size() && !bounds[i].Overlaps(area_)) continue;
    if (clips_.Box().Empty() || op.Transform.Invalid) continue;
    // The occluder shapes are rebuilt for each op, and indices outside the scene are ignored.
    nocc_ = 0;
    if (i < occluders.size()) {
      for (int32_t j : occluders[i])
        if (j >= 0 && size_t(j) < s.Ops.size())
          occ_[nocc_++] = Shape::Make(s.Ops[j].Rect, s.Ops[j].Radii, s.Ops[j].Continuous);
    }
    switch (op.Kind) {
      case scene::kFill:
        fill(op);
        break;
      case scene::kShadow:
        shadow(op);
        break;
      case scene::kGlyphs:
        glyphs(op);
        break;
      case scene::kImage: {
        if (i < blurred.size() && blurred[i]) {
          // The pre-blurred picture covers the op's device box; draw it
          // unblurred there.
          const scene::Op plain = BlurredImageOp(target.W, target.H, op, blurred[i]);
          image(plain, *plain.Image, plain.Src);
        } else if (op.Image) {
          scene::Rect src = op.Src;
          // A zero-sized source means the whole picture: the video frame's size when there is one,
          // otherwise the image's.
          if (src.W == 0 || src.H == 0) {
            const scene::VideoFrame* v = op.Image->Surface.get();
            src = v ? scene::Rect{0, 0, float(v->W), float(v->H)}
                    : scene::Rect{0, 0, float(op.Image->W), float(op.Image->H)};
          }
          image(op, *op.Image, src);
        }
        break;
      }
      case scene::kHole:
        hole(op);
        break;
      case scene::kEffect:
        effect(op);
        break;
      default:
        break;
    }
  }
}

// Draws a (rounded) rectangle: its paint first, then the optional border ring over it. A zero
// width or height draws nothing.
void Worker::fill(const scene::Op& op) {
  if (!(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
  const float opacity = opacityOf(op);
  const Shape outer = Shape::Make(op.Rect, op.Radii, op.Continuous);
  const bool border = op.BorderColor.A > 0 && (op.Border[0] > 0 || op.Border[1] > 0 ||
                                               op.Border[2] > 0 || op.Border[3] > 0);
  Shape inner;
  if (border) {
    // Negating the radii keeps the inner corners continuous, since Shape::Make reads negated radii
    // as continuous corners.
    scene::Radii marked = outer.r;
    if (outer.continuous)
      for (float& v : marked) v = -v;
    const scene::InnerShape in =
        scene::InnerRadii(scene::Rect{outer.X, outer.Y, outer.W, outer.H}, marked, op.Border);
    inner = Shape::Make(in.box, in.radii, outer.continuous);
  }
  // The fill's paint; with BorderPaint the paint goes to the border and the
  // fill is the plain colour.
  PaintSource& fp = paint_;
  PaintSource& bp = paint2_;
  if (op.BorderPaint) {
    scene::Op solid = op;
    solid.Paint = scene::kSolid;
    fp.Setup(*scene_, solid, opacity);
    // Opacity is applied once, through bcolor, which borderAt multiplies the border paint by.
    bp.Setup(*scene_, op, 1);
  } else {
    fp.Setup(*scene_, op, opacity);
  }
  const bool drawFill = !fp.Invisible();
  const RGBAf bcolor = Premultiply(op.BorderColor, opacity);
  if (!drawFill && !border) return;

  auto borderAt = [&](float px, float py) {
    return op.BorderPaint ? tint(bp.At(px, py), bcolor) : bcolor;
  };
  // One pixel in the op's own space: fill with coverage f, border over it.
  auto pixel = [&](uint8_t* d, float px, float py, float cc) {
    const float f = outer.Coverage(px, py);
    if (f <= 0) return;
    RGBAf fc = drawFill ? fp.At(px, py) : RGBAf{};
    if (!border) {
      blendPixel(d, fc, f * cc);
      return;
    }
    // The border's coverage is the part of the outer shape that is not inside the inner one.
    float b = f - inner.Coverage(px, py);
    if (b > 0 && op.Dashed) b *= DashFactor(outer, op.Border, px, py);
    const RGBAf bc = b > 0 ? borderAt(px, py) : RGBAf{};
    // Under full clip coverage the fill and the border blend one after the other. Under partial
    // coverage they are first composed, border over fill, and the result blends once with cc, so
    // the clip scales both alike.
    if (cc >= 1) {
      if (drawFill) blendPixel(d, fc, f);
      if (b > 0) blendPixel(d, bc, b);
      return;
    }
    const RGBAf c = fc * (f * (1 - bc.a * std::max(b, 0.f))) + bc * std::max(b, 0.f);
    blendPixel(d, c, cc);
  };

  // A transformed fill evaluates each pixel of the device bounding box at its centre mapped back
  // into the op's space; no spans are used.
  if (op.Transform.Set) {
    const auto inv = op.Transform.Inverse();
    if (!inv) return;
    scene::IRect r;
    if (!span(scene::RoundOut(op.Transform.Bounds(op.Rect)), r)) return;
    for (int y = r.Y0; y < r.Y1; y++)
      for (int x = r.X0; x < r.X1; x++) {
        const float cc = clips_.Coverage(x, y);
        if (cc <= 0) continue;
        const scene::Point p = inv->Apply(x + 0.5f, y + 0.5f);
        pixel(target_->At(x, y), p.X, p.Y, cc);
      }
    return;
  }

  int ex0, ex1;
  outer.Extent(ex0, ex1);
  scene::IRect r;
  // Rows run from the floor of the top edge to the ceiling of the bottom edge.
  if (!span(scene::IRect{ex0, int(std::floor(outer.Y)), ex1, int(std::ceil(outer.Y + outer.H))}, r))
    return;
  const bool solidPaint = fp.Solid() && drawFill;
  const Pixel solid = Pixel::From(fp.First());
  // Edge pixels of plain colours can be blended a run at a time.
  const bool batch = (solidPaint || !drawFill) && !op.BorderPaint;
  // The runs an opaque gradient stored in this row and the one before (at
  // most two per row: a solid span split by an occluder).
  struct Runs {
    // INT_MIN matches no real row.
    int y = INT_MIN, n = 0;
    std::array<std::pair<int, int>, 2> run{};
    void clear() { n = 0; }
    void add(int row, int a, int b) {
      y = row;
      if (n < 2) run[size_t(n++)] = {a, b};
    }
    // Matches only runs added for exactly `row` with the same columns.
    bool has(int row, int a, int b) const {
      for (int i = 0; i < n; i++)
        if (y == row && run[size_t(i)] == std::pair{a, b}) return true;
      return false;
    }
  };
  // prev holds the runs of the row above, and cur holds the runs of the row being drawn.
  struct {
    int y = INT_MIN;
    Runs prev, cur;
  } stored;
  for (int y = r.Y0; y < r.Y1; y++) {
    int c0, c1;
    clips_.SolidRange(y, c0, c1);
    int s0, s1;
    outer.SolidSpan(y, s0, s1);
    // Pixels fully inside the fill and not touched by the border.
    if (border) {
      int i0, i1;
      inner.SolidSpan(y, i0, i1);
      s0 = std::max(s0, i0), s1 = std::min(s1, i1);
    }
    // Limiting the span to fully clipped columns lets it ignore clip coverage.
    s0 = std::max({s0, c0, r.X0});
    s1 = std::min({s1, c1, r.X1});
    const float py = y + 0.5f;
    uint8_t* row = target_->Row(y);
    int o0, o1;
    // Every run below leaves out the columns a later occluder overwrites.
    occluded(y, c0, c1, o0, o1);
    // Columns whose coverages (the fill's and the border's) are the same
    // all along: found once per row, when a run of edge pixels is long
    // enough to be worth it (the partly covered top and bottom rows, the
    // straight part of a border's rows).
    bool flatKnown = false;
    int f0 = 0, f1 = 0;
    float fo = 0, fi = 0;
    auto findFlat = [&] {
      flatKnown = true;
      if (op.Dashed) return;  // the dash factor varies along the row
      outer.FlatSpan(y, f0, f1, fo);
      if (border && f1 > f0) {
        int g0, g1;
        inner.FlatSpan(y, g0, g1, fi);
        f0 = std::max(f0, g0), f1 = std::min(f1, g1);
      }
      f0 = std::max(f0, c0), f1 = std::min(f1, c1);  // where the clip covers fully
    };
    // The flat columns [a, b): the per-pixel steps with the coverages known.
    auto flat = [&](int a, int b) {
      const float f = fo;
      if (f <= 0) return;
      // fo and fi are this row's outer and inner coverages, and their difference is the border's
      // share.
      const float bw = border ? f - fi : 0.f;
      float cov[64];
      for (int x0 = a; x0 < b; x0 += 64) {
        const int n = std::min(64, b - x0);
        uint8_t* d = row + size_t(x0) * 4;
        if (drawFill) {
          if (solidPaint) {
            std::fill(cov, cov + n, f);
            blendRow(d, fp.First(), cov, n);
          } else {
            for (int i = 0; i < n; i++) blendPixel(d + i * 4, fp.At(x0 + i + 0.5f, py), f);
          }
        }
        if (bw > 0) {
          if (!op.BorderPaint) {
            std::fill(cov, cov + n, bw);
            blendRow(d, bcolor, cov, n);
          } else {
            for (int i = 0; i < n; i++) blendPixel(d + i * 4, borderAt(x0 + i + 0.5f, py), bw);
          }
        }
      }
    };
    // Draws the partly covered columns of [a, b) that lie outside the occluded interval. A piece
    // with at least four flat columns is split into a per-pixel part, a flat run and another
    // per-pixel part.
    auto edges = [&](int a, int b) {
      ForUncovered(a, b, o0, o1, [&](int e0, int e1) {
        auto each = [&](int from, int to) {
          // Batching needs plain fill and border colours and full clip coverage over the whole
          // run.
          if (batch && from >= c0 && to <= c1) {
            // The pixel steps with full clip coverage: the coverages of a
            // run first, then one blend for the fill and one for the border.
            float fcov[64], bcov[64];
            for (int x0 = from; x0 < to; x0 += 64) {
              const int n = std::min(64, to - x0);
              for (int i = 0; i < n; i++) {
                const float px = float(x0 + i) + 0.5f;
                const float f = outer.Coverage(px, py);
                fcov[i] = bcov[i] = 0;
                if (f <= 0) continue;
                fcov[i] = f;
                if (!border) continue;
                float b = f - inner.Coverage(px, py);
                if (b > 0 && op.Dashed) b *= DashFactor(outer, op.Border, px, py);
                if (b > 0) bcov[i] = b;
              }
              uint8_t* d = row + size_t(x0) * 4;
              if (drawFill) blendRow(d, fp.First(), fcov, n);
              if (border) blendRow(d, bcolor, bcov, n);
            }
            return;
          }
          for (int x = from; x < to; x++) {
            const bool inClip = x >= c0 && x < c1;
            const float cc = inClip ? 1.f : clips_.Coverage(x, y);
            if (cc > 0) pixel(row + size_t(x) * 4, x + 0.5f, py, cc);
          }
        };
        // Flat columns are looked up once per row, and only for pieces of eight columns or more.
        if (e1 - e0 >= 8 && !flatKnown) findFlat();
        const int a0 = std::max(e0, f0), a1 = std::min(e1, f1);
        if (a1 - a0 < 4) {
          each(e0, e1);
          return;
        }
        each(e0, a0);
        flat(a0, a1);
        each(a1, e1);
      });
    };
    // A row with a solid span draws the edges to its left, the span, then the edges to its right;
    // a row without one is all edges.
    if (s1 > s0) {
      edges(r.X0, s0);
      ForUncovered(s0, s1, o0, o1, [&](int a, int b) {
        if (solidPaint) {
          blendSpan(row + size_t(a) * 4, b - a, solid);
        } else if (drawFill && fp.OpaqueLinear()) {
          // A gradient along the row stores what it stored in the row above
          // for the same columns: copy it.
          if (stored.y != y) stored.prev = stored.cur, stored.y = y, stored.cur.clear();
          // A copy needs a paint that is the same on every row and an identical run stored in the
          // row directly above (y − 1), not in some earlier row.
          if (fp.SameEveryRow() && stored.prev.has(y - 1, a, b)) {
            std::memcpy(row + size_t(a) * 4, target_->Row(y - 1) + size_t(a) * 4,
                        size_t(b - a) * 4);
          } else {
            fp.StoreOpaqueLinear(a, py, b - a, row + size_t(a) * 4);
          }
          stored.cur.add(y, a, b);
        } else if (drawFill) {
          RGBAf buf[64];
          for (int x = a; x < b; x += 64) {
            const int n = std::min(64, b - x);
            fp.Span(x, py, n, buf);
            uint8_t* d = row + size_t(x) * 4;
            // Interior pixels are fully covered, so each blends at coverage 1.
            for (int i = 0; i < n; i++, d += 4) blendPixel(d, buf[i], 1);
          }
        }
      });
      edges(s1, r.X1);
    } else {
      edges(r.X0, r.X1);
    }
  }
}

// Calls fn for each pixel of the op's device bounds whose shape coverage × clip coverage × opacity
// is positive. fn gets the destination, the device pixel centre, that centre in the op's space
// (the same point when untransformed) and the combined coverage.
template <typename F>
void Worker::eachCoveredPixel(const scene::Op& op, float opacity, F&& fn) {
  const Shape shape = Shape::Make(op.Rect, op.Radii, op.Continuous);
  std::optional<scene::Affine> inv;
  if (op.Transform.Set) {
    inv = op.Transform.Inverse();
    if (!inv) return;
  }
  scene::IRect r;
  if (!span(scene::RoundOut(op.Transform.Bounds(op.Rect)), r)) return;
  for (int y = r.Y0; y < r.Y1; y++) {
    uint8_t* row = target_->Row(y);
    for (int x = r.X0; x < r.X1; x++) {
      const float cc = clips_.Coverage(x, y);
      if (cc <= 0) continue;
      const scene::Point device{x + 0.5f, y + 0.5f};
      const scene::Point p = inv ? inv->Apply(device) : device;
      const float k = shape.Coverage(p.X, p.Y) * cc * opacity;
      if (k <= 0) continue;
      fn(row + size_t(x) * 4, device, p, k);
    }
  }
}

void Worker::hole(const scene::Op& op) {
  if (!(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
  eachCoveredPixel(op, opacityOf(op), [](uint8_t* d, scene::Point, scene::Point, float k) {
    for (int c = 0; c < 4; c++) d[c] = toByte(d[c] * (1 - k) / 255.f);
  });
}

// Null when the op is not an effect, its index is out of range or its record has no effect;
// otherwise the effect's CPU function, which may itself be null.
scene::EffectPixelFn CPUEffect(const scene::Scene& s, const scene::Op& op) {
  if (op.Kind != scene::kEffect || op.Start >= s.Effects.size()) return nullptr;
  const scene::Effect* e = s.Effects[op.Start].Effect;
  return e ? e->CPU : nullptr;
}

void Worker::effect(const scene::Op& op) {
  const scene::EffectPixelFn fn = CPUEffect(*scene_, op);
  if (!fn || !(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
  const scene::Scene& s = *scene_;
  const scene::EffectOp& e = s.Effects[op.Start];
  // Uniform and instance words must lie inside Words; otherwise nothing is
  // drawn rather than reading outside.
  auto words = [&](const std::array<uint32_t, 2>& r, std::span<const uint32_t>& out) {
    if (r[0] > r[1] || r[1] > s.Words.size()) return false;
    out = std::span<const uint32_t>(s.Words).subspan(r[0], r[1] - r[0]);
    return true;
  };
  scene::EffectInput in;
  in.Scene = &s;
  in.Op = &op;
  in.Effect = &e;
  // Only effects that declare a backdrop receive what lies behind them.
  in.Behind = e.Effect->Backdrop ? backdrop_ : nullptr;
  std::span<const uint32_t> inst;
  if (!words(e.Uniforms, in.Uniforms) || !words(e.Instance, inst)) return;
  // With no instances the effect still runs once, with an empty instance span. Otherwise all the
  // instances' words must fit, and the product is taken in 64 bits so it cannot wrap.
  const uint32_t count = std::max<uint32_t>(e.Instances, 1);
  if (e.Instances > 0 && uint64_t(e.Instances) * e.InstanceWords > inst.size()) return;
  eachCoveredPixel(
      op, opacityOf(op), [&](uint8_t* d, scene::Point device, scene::Point p, float cov) {
        in.Device = device;
        // Instances draw in order, each over the whole shape: per pixel that is
        // the same as drawing them one after another.
        for (uint32_t k = 0; k < count; k++) {
          in.Index = k;
          in.Instance = e.Instances > 0 ? inst.subspan(size_t(k) * e.InstanceWords, e.InstanceWords)
                                        : std::span<const uint32_t>{};
          const std::array<float, 4> c = fn(in, p);
          blendPixel(d, RGBAf{c[0], c[1], c[2], c[3]}, cov);
        }
      });
}

// Draws an image or video frame, mapped from `src` onto the op's rectangle, optionally pixelated,
// greyscale and tinted.
void Worker::image(const scene::Op& op, const scene::Image& img, const scene::Rect& src) {
  if (!(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
  const scene::VideoFrame* video = img.Surface.get();
  if (video) {
    if (!VideoUsable(*video)) return;
  } else if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(img.W) * img.H * 4) {
    return;
  }
  // An all-zero Color means no tint; any other colour multiplies the sample channel by channel.
  const bool tinted = !(op.Color == scene::Color{});
  const RGBAf tc = Premultiply(op.Color);
  // Source pixels per op unit, e.g. a source 200 wide drawn into a rectangle 100 wide gives sx =
  // 2.
  const float sx = src.W / op.Rect.W, sy = src.H / op.Rect.H;
  eachCoveredPixel(op, opacityOf(op), [&](uint8_t* d, scene::Point, scene::Point p, float cov) {
    float u = src.X + (p.X - op.Rect.X) * sx;
    float v = src.Y + (p.Y - op.Rect.Y) * sy;
    if (op.Pixelated) {
      // Snapping to the texel centre makes the bilinear sample return that texel alone.
      u = std::floor(u) + 0.5f;
      v = std::floor(v) + 0.5f;
    }
    RGBAf c = video ? SampleVideo(*video, src, u, v, op.Pixelated) : SampleBilinear(img, src, u, v);
    if (op.Grayscale) {
      // These are the Rec. 709 luma weights.
      const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
      c.r = c.g = c.b = l;
    }
    if (tinted) c = tint(c, tc);
    blendPixel(d, c, cov);
  });
}

void Worker::glyphs(const scene::Op& op) {
  const scene::Scene& s = *scene_;
  if (op.Start > op.End || op.End > s.Glyphs.size()) return;
  const float opacity = opacityOf(op);
  // Paints other than solid and stripes are evaluated per pixel; those two use the glyph's own
  // colour.
  const bool painted = op.Paint != scene::kSolid && op.Paint != scene::kStripes;
  if (painted) paint_.Setup(s, op, opacity);
  const scene::TextParams& tp = s.Text;
  const bool noGamma = tp.GammaRatios == std::array<float, 4>{};
  for (uint32_t gi = op.Start; gi < op.End; gi++) {
    const scene::Glyph& g = s.Glyphs[gi];
    // Coloured and subpixel glyphs read the 4-byte colour atlas and all others the 1-byte mask
    // atlas. A glyph whose atlas is missing or has another BPP is skipped.
    const bool fromColor = g.Colored || g.Subpixel;
    const scene::Atlas* atlas = fromColor ? s.ColorAtlas : s.MaskAtlas;
    if (!atlas || atlas->BPP != (fromColor ? 4 : 1)) continue;
    if (g.U + g.UW > atlas->W || g.V + g.VH > atlas->H) continue;  // never read outside
    const RGBAf gc = Premultiply(g.Color, opacity);
    const float sr = g.Color.R / 255.f, sg = g.Color.G / 255.f, sb = g.Color.B / 255.f;
    const float contrast = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
    const float lod = g.Thin ? 0.5f : 0.f;
    // On the fast path the atlas value is used directly as coverage. This is allowed only with
    // zero contrast, no gamma ratios and a glyph that is not thin.
    const bool fast = contrast == 0 && !g.Thin && noGamma;
    std::optional<scene::Affine> inv;
    scene::IRect box;
    int gx = 0, gy = 0;
    const scene::Affine t = op.Transform.Mul(g.Transform);
    if (t.Set) {
      inv = t.Inverse();
      if (!inv) continue;
      box = scene::RoundOut(t.Bounds(scene::Rect{g.X, g.Y, g.W, g.H}));
    } else {
      // Untransformed glyphs snap to the nearest whole pixel and take one atlas texel per device
      // pixel.
      gx = int(std::lround(g.X));
      gy = int(std::lround(g.Y));
      box = scene::IRect{gx, gy, gx + g.UW, gy + g.VH};
    }
    scene::IRect r;
    if (!span(box, r)) continue;
    for (int y = r.Y0; y < r.Y1; y++) {
      uint8_t* row = target_->Row(y);
      for (int x = r.X0; x < r.X1; x++) {
        const float cc = clips_.Coverage(x, y);
        if (cc <= 0) continue;
        uint8_t* d = row + size_t(x) * 4;
        RGBAf color = painted ? paint_.At(x + 0.5f, y + 0.5f) : gc;
        if (inv) {
          // Transformed glyphs: bilinear sample of the atlas box.
          const scene::Point p = inv->Apply(x + 0.5f, y + 0.5f);
          // Pixels whose centre maps outside the glyph's rectangle are skipped.
          if (p.X < g.X || p.Y < g.Y || p.X >= g.X + g.W || p.Y >= g.Y + g.H) continue;
          const float u = g.U + (p.X - g.X) / std::max(g.W, 1e-6f) * g.UW;
          const float v = g.V + (p.Y - g.Y) / std::max(g.H, 1e-6f) * g.VH;
          const float fx = u - 0.5f, fy = v - 0.5f;
          // Clamping the neighbours to the glyph's own atlas box keeps the sample from reading an
          // adjacent glyph.
          const int x0 = std::clamp(int(std::floor(fx)), int(g.U), g.U + g.UW - 1);
          const int y0 = std::clamp(int(std::floor(fy)), int(g.V), g.V + g.VH - 1);
          const int x1 = std::min(x0 + 1, g.U + g.UW - 1), y1 = std::min(y0 + 1, g.V + g.VH - 1);
          const float ax = std::clamp(fx - std::floor(fx), 0.f, 1.f);
          const float ay = std::clamp(fy - std::floor(fy), 0.f, 1.f);
          const int bpp = atlas->BPP;
          auto at = [&](int xx, int yy, int ch) {
            return atlas->Pix[(size_t(yy) * atlas->W + xx) * bpp + ch] / 255.f;
          };
          auto sample = [&](int ch) {
            return (at(x0, y0, ch) * (1 - ax) + at(x1, y0, ch) * ax) * (1 - ay) +
                   (at(x0, y1, ch) * (1 - ax) + at(x1, y1, ch) * ax) * ay;
          };
          if (g.Colored) {
            const RGBAf c{sample(0), sample(1), sample(2), sample(3)};
            // Colour glyphs take only the alpha of the glyph colour, times opacity, not its RGB.
            blendPixel(d, c * (g.Color.A / 255.f * opacity), cc);
          } else {
            const float a =
                fast ? sample(0)
                     : scene::TextCoverage(sample(0), lod, contrast, sr, sg, sb, tp.GammaRatios);
            blendPixel(d, color, a * cc);
          }
          continue;
        }
        const size_t ai = (size_t(g.V + (y - gy)) * atlas->W + size_t(g.U + (x - gx))) * atlas->BPP;
        const uint8_t* m = &atlas->Pix[ai];
        if (g.Colored) {
          const RGBAf c{m[0] / 255.f, m[1] / 255.f, m[2] / 255.f, m[3] / 255.f};
          blendPixel(d, c * (g.Color.A / 255.f * opacity), cc);
        } else if (g.Subpixel) {
          // The atlas's first three bytes are red, green and blue coverage, so cov[0] pairs with
          // colour.r.
          std::array<float, 3> cov{m[0] / 255.f, m[1] / 255.f, m[2] / 255.f};
          if (!fast) cov = scene::SubpixelCoverage(cov, lod, contrast, sr, sg, sb, tp.GammaRatios);
          // Each colour channel mixes with its own coverage; alpha with the mean.
          const float k[3] = {cov[2] * cc, cov[1] * cc, cov[0] * cc};  // B, G, R
          const float src[3] = {color.b, color.g, color.r};
          for (int ch = 0; ch < 3; ch++)
            d[ch] = toByte(d[ch] / 255.f * (1 - color.a * k[ch]) + src[ch] * k[ch]);
          // Alpha takes the mean of the three coverages, e.g. (1, 0.5, 0) gives 0.5.
          const float ka = (cov[0] + cov[1] + cov[2]) / 3 * cc;
          d[3] = toByte(d[3] / 255.f * (1 - color.a * ka) + color.a * ka);
        } else {
          float a = m[0] / 255.f;
          // Empty mask texels are skipped before any coverage adjustment.
          if (a <= 0) continue;
          if (!fast) a = scene::TextCoverage(a, lod, contrast, sr, sg, sb, tp.GammaRatios);
          blendPixel(d, color, a * cc);
        }
      }
    }
  }
}

}  // namespace weft::raster
