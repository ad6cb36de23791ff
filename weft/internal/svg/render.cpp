/*
 * Draws a compiled node tree into premultiplied RGBA layers and blends the finished root layer
 * onto an image. Draw resets per-drawing state and takes a full-image root layer. node then walks
 * the tree and decides for each node whether group opacity, a clip path, a mask or a viewport clip
 * needs a separate layer. That layer is sized by paintBox, clipped and masked, and then composited
 * into its parent layer. Shapes and text reach paintPath, which flattens or outlines the path,
 * rasterizes a coverage mask and lets composite blend a solid colour or a gradient through it.
 * Spare layer buffers are kept all-zero on a per-renderer free list, renderers are pooled under a
 * mutex, and a group past the depth limit or the layer budget is not drawn.
 */
#include "weft/internal/svg/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "weft/internal/svg/flatten.h"

namespace weft::svg {
namespace {

// Shared bound on recursion for node (through depth_), paintsInside, paintBox, bounds and
// accumulateClip; deeper content is not drawn, or makes a box unknown.
constexpr int kMaxRenderDepth = 512;
// Layers alive at once during one drawing, in bytes (the target's own layer
// is granted regardless), and what a pooled renderer keeps between drawings.
constexpr size_t kLayerBudget = size_t{256} << 20;
// Release walks the free list summing buffer capacities and cuts it at the first layer whose
// running sum passes this.
constexpr size_t kPooledLayerBytes = size_t{32} << 20;

// Rounds x/255 to nearest with shifts, for products of two bytes; e.g. x = 255·255 = 65025: 65153
// + 254 = 65407, and 65407 >> 8 = 255.
inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Source-over of one premultiplied pixel.
inline void blend(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // An opaque source replaces the destination outright, so the multiply is skipped.
  if (a == 255) {
    d[0] = static_cast<uint8_t>(r), d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(b), d[3] = 255;
    return;
  }
  // Premultiplied source-over, d = s + d·(1 − a); the min keeps each sum within a byte.
  uint32_t ia = 255 - a;
  d[0] = static_cast<uint8_t>(std::min<uint32_t>(255, r + div255(d[0] * ia)));
  d[1] = static_cast<uint8_t>(std::min<uint32_t>(255, g + div255(d[1] * ia)));
  d[2] = static_cast<uint8_t>(std::min<uint32_t>(255, b + div255(d[2] * ia)));
  d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, a + div255(d[3] * ia)));
}

// Maps the unit square onto the box: (0,0) goes to (x0,y0) and (1,1) to (x1,y1), as
// objectBoundingBox units need.
Matrix bboxMatrix(const Box& b) { return {b.Width(), 0, 0, b.Height(), b.x0, b.y0}; }

// Takes all four corners because rotation or skew can move any corner to the outside of the
// transformed box.
Box transformBox(const Box& b, const Matrix& m) {
  BoxBuilder bb;
  bb.Add(m.Apply({b.x0, b.y0}));
  bb.Add(m.Apply({b.x1, b.y0}));
  bb.Add(m.Apply({b.x0, b.y1}));
  bb.Add(m.Apply({b.x1, b.y1}));
  return bb.Get();
}

// Premultiplied colour table of a gradient (channels 0..255).
struct Lut {
  // One entry per t = i/255, each r, g, b, a premultiplied and scaled to 0..255 as floats.
  std::array<std::array<float, 4>, 256> c;
};

// For each sample, k becomes the first stop with offset above t. Samples before the first stop
// take its colour, samples after the last take the last colour, and others interpolate
// premultiplied colours linearly. E.g. stops at 0.2 and 0.8 with i = 128 give t ≈ 0.502, k = 1, f
// ≈ 0.503. Stops are read as non-empty and ordered by offset.
void buildLut(const Gradient& g, const Rgba& current, Lut* lut) {
  auto premul = [&](const GradientStop& s) {
    // A stop flagged current takes the renderer's current colour instead of its own.
    Rgba c = s.current ? current : s.color;
    float a = c.a * s.opacity;
    return std::array<float, 4>{c.r * a * 255, c.g * a * 255, c.b * a * 255, a * 255};
  };
  const auto& st = g.stops;
  for (int i = 0; i < 256; ++i) {
    double t = i / 255.0;
    size_t k = 0;
    while (k < st.size() && st[k].offset <= t) ++k;
    if (k == 0) {
      lut->c[i] = premul(st.front());
    } else if (k == st.size()) {
      lut->c[i] = premul(st.back());
    } else {
      const GradientStop& a = st[k - 1];
      const GradientStop& b = st[k];
      double span = b.offset - a.offset;
      float f = span > 0 ? static_cast<float>((t - a.offset) / span) : 1.f;
      auto ca = premul(a), cb = premul(b);
      for (int j = 0; j < 4; ++j) lut->c[i][j] = ca[j] + (cb[j] - ca[j]) * f;
    }
  }
}

// Maps t into [0,1]: pad clamps it, repeat keeps the fraction (−0.25 → 0.75), and reflect mirrors
// every other period (1.25 → 0.75, −0.25 → 0.25).
double spread(double t, Spread s) {
  switch (s) {
    case Spread::kPad:
      return std::clamp(t, 0.0, 1.0);
    case Spread::kRepeat:
      return t - std::floor(t);
    case Spread::kReflect: {
      double m = std::fmod(std::fabs(t), 2.0);
      return m > 1 ? 2 - m : m;
    }
  }
  // Reached only for a value outside the three enumerators; t is returned unchanged.
  return t;
}

// The gradient parameter of a point under the two-circle model; false when the
// point lies outside every circle of the cone.
bool radialT(const Gradient& g, Point p, double* t) {
  // Circles run from the focal circle (fx, fy, fr) at t = 0 to (cx, cy, r) at t = 1. Solving |p −
  // f − t·cd| = fr + t·dr gives a·t² − 2b·t + c = 0 with these coefficients.
  double cdx = g.cx - g.fx, cdy = g.cy - g.fy, dr = g.r - g.fr;
  double pdx = p.x - g.fx, pdy = p.y - g.fy;
  double a = cdx * cdx + cdy * cdy - dr * dr;
  double b = pdx * cdx + pdy * cdy + g.fr * dr;
  double c = pdx * pdx + pdy * pdy - g.fr * g.fr;
  // With a near zero the equation is linear, t = c / (2b); with b also near zero there is no
  // solution.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) < 1e-12) return false;
    double s = c / (2 * b);
    // A negative radius fr + t·dr is not a real circle, so the point is not painted.
    if (g.fr + s * dr < 0) return false;
    *t = s;
    return true;
  }
  // A negative discriminant means no circle of the cone passes through the point.
  double disc = b * b - a * c;
  if (disc < 0) return false;
  double sq = std::sqrt(disc);
  double t1 = (b + sq) / a, t2 = (b - sq) / a;
  double hi = std::max(t1, t2), lo = std::min(t1, t2);
  // The larger root wins, so where circles overlap the later one shows; the smaller root is used
  // only if the larger one gives a negative radius.
  if (g.fr + hi * dr >= 0) return *t = hi, true;
  if (g.fr + lo * dr >= 0) return *t = lo, true;
  return false;
}

// True when everything `n` may paint lies inside `box` (both in the
// coordinates `m` maps to): a viewport clip around it would change nothing.
bool paintsInside(const Node& n, const Matrix& m, const Box& box, int depth) {
  // Text, or nesting past the limit, answers false, so the caller keeps the clip.
  if (depth > kMaxRenderDepth || n.kind == NodeKind::kText) return false;
  if (n.kind == NodeKind::kShape) {
    // A shape node without a shape paints nothing, so it lies inside any box.
    if (!n.shape) return true;
    const Shape& s = *n.shape;
    // Markers paint beyond the path, so their extent is not known here.
    if (s.marker_start || s.marker_mid || s.marker_end) return false;
    double out = 0;
    if (s.stroke.kind != PaintKind::kNone) {
      // Miter tips reach at most miter-limit × half the width, square caps
      // √2 × it; round and bevel joins and other caps stay within it.
      const StrokeStyle& st = s.stroke_style;
      double k = st.cap == Cap::kSquare ? std::numbers::sqrt2 : 1.0;
      if (st.join == Join::kMiter) k = std::max(k, st.miter);
      // E.g. width 4 with miter joins and limit 4 gives out = 2·4 = 8 units of margin.
      out = st.width / 2 * k;
    }
    // Control-point bounds enclose the curve, so the test can only err towards keeping the clip.
    Box b = s.path.ControlBounds();
    Box t = transformBox({b.x0 - out, b.y0 - out, b.x1 + out, b.y1 + out}, m);
    return t.x0 >= box.x0 && t.y0 >= box.y0 && t.x1 <= box.x1 && t.y1 <= box.y1;
  }
  // A group is inside only if every child is, each under its own transform combined with m.
  for (const auto& c : n.children)
    if (!paintsInside(*c, m * c->transform, box, depth + 1)) return false;
  return true;
}

// Grows `bb` by a box holding everything `n` may paint under `m` (device
// pixels, before clipping); false when that is not known (text, markers,
// non-finite geometry, nesting beyond the limit).
bool paintBox(const Node& n, const Matrix& m, int depth, BoxBuilder* bb) {
  if (depth > kMaxRenderDepth || n.kind == NodeKind::kText) return false;
  if (n.kind == NodeKind::kShape) {
    // An empty or missing shape adds nothing, but its extent is still known.
    if (!n.shape || n.shape->path.Empty()) return true;
    const Shape& s = *n.shape;
    if (s.marker_start || s.marker_mid || s.marker_end) return false;
    double out = 0;
    if (s.stroke.kind != PaintKind::kNone && s.stroke_style.width > 0) {
      // As in paintsInside, with room for round wedges drawn slightly larger
      // than their arcs.
      const StrokeStyle& st = s.stroke_style;
      double k = st.cap == Cap::kSquare ? std::numbers::sqrt2 : 1.0;
      if (st.join == Join::kMiter) k = std::max(k, st.miter);
      // E.g. width 2 with butt caps and round joins: k = 1, so out = 1 · 1 · 1.1 = 1.1.
      out = st.width / 2 * k * 1.1;
    }
    Box b = s.path.ControlBounds();
    Box t = transformBox({b.x0 - out, b.y0 - out, b.x1 + out, b.y1 + out}, m);
    // NaN or infinite corners make the box unknown, so the caller falls back to the parent's
    // extent.
    if (!(std::isfinite(t.x0) && std::isfinite(t.y0) && std::isfinite(t.x1) && std::isfinite(t.y1)))
      return false;
    bb->Add({t.x0, t.y0});
    bb->Add({t.x1, t.y1});
    return true;
  }
  for (const auto& c : n.children)
    if (!paintBox(*c, m * c->transform, depth + 1, bb)) return false;
  return true;
}

// Guards the renderer pool shared by Acquire and Release across threads.
std::mutex g_pool_mu;
std::vector<std::unique_ptr<Renderer>>& pool() {
  // Allocated on first use and never deleted, so the pool stays valid through static destruction.
  static auto* p = new std::vector<std::unique_ptr<Renderer>>();
  return *p;
}

}  // namespace

// Hands out the most recently released renderer, or a new one when the pool is empty; the caller
// owns it until Release.
std::unique_ptr<Renderer> Renderer::Acquire() {
  std::lock_guard<std::mutex> lock(g_pool_mu);
  if (pool().empty()) return std::make_unique<Renderer>();
  std::unique_ptr<Renderer> r = std::move(pool().back());
  pool().pop_back();
  return r;
}

void Renderer::Release(std::unique_ptr<Renderer> r) {
  // A pooled renderer keeps a few layers for the next drawing, not the
  // deepest nesting it ever drew.
  size_t kept = 0;
  auto& free = r->free_layers_;
  // E.g. capacities of 20, 15 and 1 MiB: at i = 1 the sum is 35 MiB, so only the first layer is
  // kept.
  for (size_t i = 0; i < free.size(); ++i) {
    kept += free[i]->pix.capacity();
    if (kept > kPooledLayerBytes) {
      free.resize(i);
      break;
    }
  }
  std::lock_guard<std::mutex> lock(g_pool_mu);
  // At most 16 renderers are kept; any other is destroyed when r goes out of scope.
  if (pool().size() < 16) pool().push_back(std::move(r));
}

Layer* Renderer::acquireLayer(int x0, int y0, int x1, int y1) {
  // RGBA bytes for the extent; x1 ≥ x0 and y1 ≥ y0 are required, or the unsigned product wraps.
  const size_t size = static_cast<size_t>(x1 - x0) * (y1 - y0) * 4;
  // Released layers are all zero, so the smallest free buffer that is large
  // enough is a cleared layer of this size.
  size_t best = free_layers_.size();
  // Best fit: among free buffers large enough, the smallest capacity wins.
  for (size_t i = 0; i < free_layers_.size(); ++i) {
    const size_t cap = free_layers_[i]->pix.capacity();
    if (cap >= size && (best == free_layers_.size() || cap < free_layers_[best]->pix.capacity()))
      best = i;
  }
  // A reused buffer is charged at its full capacity, since that is what it holds.
  const size_t bytes = best < free_layers_.size() ? free_layers_[best]->pix.capacity() : size;
  // The target's own layer is always granted; nested ones only within the
  // budget, so deeply nested groups cannot take memory without bound.
  if (live_bytes_ > 0 && live_bytes_ + bytes > kLayerBudget) return nullptr;
  std::unique_ptr<Layer> l;
  if (best < free_layers_.size()) {
    l = std::move(free_layers_[best]);
    free_layers_.erase(free_layers_.begin() + static_cast<ptrdiff_t>(best));
  } else {
    l = std::make_unique<Layer>();
  }
  // The reused buffer is all zero, and growth within capacity value-initializes the new bytes, so
  // the layer starts cleared.
  l->pix.resize(size);
  live_bytes_ += l->pix.capacity();
  peak_bytes_ = std::max(peak_bytes_, live_bytes_);
  l->ex0 = x0, l->ey0 = y0, l->ex1 = x1, l->ey1 = y1;
  l->x0 = l->y0 = l->x1 = l->y1 = 0;
  // Ownership passes to the caller as a raw pointer, which must come back through releaseLayer.
  return l.release();
}

void Renderer::releaseLayer(Layer* l) {
  // Takes ownership back before clearing, so the layer ends up on the free list.
  std::unique_ptr<Layer> owned(l);
  live_bytes_ -= l->pix.capacity();
  // Cleared over the dirty rectangle only: the rest is still zero.
  for (int y = l->y0; y < l->y1; ++y) {
    uint8_t* row = l->At(l->x0, y);
    std::fill(row, row + static_cast<size_t>(l->x1 - l->x0) * 4, 0);
  }
  // An empty dirty rectangle marks the layer Clean for its next user.
  l->x0 = l->y0 = l->x1 = l->y1 = 0;
  free_layers_.push_back(std::move(owned));
}

void Renderer::Draw(const Node& root, const Image& image, const Matrix& m, Color current,
                    Fonts* fonts) {
  // An empty image or missing pixels draws nothing and leaves the renderer state untouched.
  if (image.width <= 0 || image.height <= 0 || !image.pix) return;
  // Free layers from a drawing at another image size are dropped rather than reused.
  if (w_ != image.width || h_ != image.height) free_layers_.clear();
  w_ = image.width, h_ = image.height;
  // The current colour is stored as 0..1 floats, the scale that Rgba paints and gradient stops
  // use.
  current_ = {current.R / 255.f, current.G / 255.f, current.B / 255.f, current.A / 255.f};
  fonts_ = fonts;
  depth_ = 0;
  // Per-drawing counters start over; peak_bytes_ is not reset, so it spans drawings.
  live_bytes_ = 0;
  // The root layer covers the whole image and is always granted.
  Layer* layer = acquireLayer(0, 0, w_, h_);
  node(root, m, *layer, Context{});
  // Only the root's dirty rectangle is blended source-over onto the image rows, stride bytes
  // apart; transparent pixels are skipped.
  for (int y = layer->y0; y < layer->y1; ++y) {
    const uint8_t* src = layer->At(layer->x0, y);
    uint8_t* dst = image.pix + y * image.stride + static_cast<ptrdiff_t>(layer->x0) * 4;
    for (int x = layer->x0; x < layer->x1; ++x, src += 4, dst += 4) {
      if (src[3] == 0) continue;
      blend(dst, src[0], src[1], src[2], src[3]);
    }
  }
  releaseLayer(layer);
}

// Object bounding box in m's space: the tight bounds of shapes, joined over children; used for
// objectBoundingBox units of clips and masks.
Box Renderer::bounds(const Node& n, const Matrix& m, int depth) {
  BoxBuilder bb;
  // Past the depth limit the box is default-constructed, which callers skip.
  if (depth > kMaxRenderDepth) return {};
  if (n.kind == NodeKind::kShape && n.shape) {
    Box b = n.shape->path.TightBounds();
    // Without rotation or skew, transforming the tight box's corners is exact.
    if (m.b == 0 && m.c == 0) return transformBox(b, m);
    // Rotated content: the box of the transformed control points.
    for (Point p : n.shape->path.pts) bb.Add(m.Apply(p));
    return bb.Get();
  }
  for (const auto& c : n.children) {
    Box b = bounds(*c, m * c->transform, depth + 1);
    // Skips children whose box is inverted or all zero, the value a missing or too deep child
    // yields.
    if (b.Width() < 0 || b.Height() < 0 || (b.x0 == 0 && b.x1 == 0 && b.y0 == 0 && b.y1 == 0))
      continue;
    bb.Add({b.x0, b.y0});
    bb.Add({b.x1, b.y1});
  }
  return bb.Get();
}

void Renderer::node(const Node& n, const Matrix& parent, Layer& target, const Context& ctx) {
  // Zero opacity, or nesting beyond the limit, draws nothing.
  if (n.opacity <= 0 || depth_ > kMaxRenderDepth) return;
  ++depth_;
  Matrix m = parent * n.transform;
  bool viewport_clip = n.has_viewport_clip;
  if (viewport_clip && n.viewport_clip.Width() > 0 && n.viewport_clip.Height() > 0) {
    // The viewport clip is dropped when the content already lies inside it. A clip box with no
    // area keeps it, which clears the group.
    viewport_clip = !paintsInside(n, Matrix{}, n.viewport_clip, 0);
  }
  // A shape with a single paint and no markers can take the opacity into its
  // paint: the result is the same as compositing a layer, without the layer.
  float fold = 1;
  if (n.kind == NodeKind::kShape && n.shape && n.opacity < 1 && !n.clip && !n.mask &&
      !viewport_clip) {
    const Shape& s = *n.shape;
    bool fill = s.fill.kind != PaintKind::kNone;
    bool stroke = s.stroke.kind != PaintKind::kNone && s.stroke_style.width > 0;
    // With both fill and stroke, the stroke would blend over the already faded fill and show it,
    // so that case still needs a layer. E.g. opacity 0.5 with only a fill passes fill_opacity ·
    // 0.5.
    if (fill != stroke && !s.marker_start && !s.marker_mid && !s.marker_end) fold = n.opacity;
  }
  // Opacity is only folded when there is no clip, mask or viewport clip, so a folded node never
  // takes its own layer.
  bool own = (n.opacity < 1 && fold == 1) || n.clip || n.mask || viewport_clip;
  Layer* layer = &target;
  if (own) {
    // The layer covers what the group may paint, within its parent's layer.
    int ex0 = target.ex0, ey0 = target.ey0, ex1 = target.ex1, ey1 = target.ey1;
    BoxBuilder bb;
    if (paintBox(n, m, 0, &bb)) {
      const Box pb = bb.Get();
      auto lo = [](double v, int limit) {
        // Floors with a one-pixel margin, clamped before the int cast so huge coordinates cannot
        // overflow; e.g. 10.3 becomes 9 unless the parent starts later.
        return std::max(limit, static_cast<int>(std::clamp(std::floor(v) - 1, -1e9, 1e9)));
      };
      auto hi = [](double v, int limit) {
        return std::min(limit, static_cast<int>(std::clamp(std::ceil(v) + 1, -1e9, 1e9)));
      };
      if (!bb.Any()) {
        // Known but empty content makes a zero-width extent, so no layer is taken and the node is
        // skipped.
        ex1 = ex0;  // paints nothing
      } else {
        ex0 = lo(pb.x0, ex0), ey0 = lo(pb.y0, ey0), ex1 = hi(pb.x1, ex1), ey1 = hi(pb.y1, ey1);
      }
    }
    layer = ex1 > ex0 && ey1 > ey0 ? acquireLayer(ex0, ey0, ex1, ey1) : nullptr;
  }
  if (!layer) {
    // Nothing to paint, or over the layer budget: the group is not drawn (as
    // beyond the depth limit).
    --depth_;
    return;
  }
  // Any kind other than shape or text is drawn as a group of its children into the chosen layer.
  switch (n.kind) {
    case NodeKind::kShape:
      if (n.shape) shape(*n.shape, m, *layer, ctx, fold);
      break;
    case NodeKind::kText:
      text(n, m, *layer, ctx);
      break;
    default:
      for (const auto& c : n.children) node(*c, m, *layer, ctx);
  }
  if (own) {
    // Clips are applied only when something was painted, and in order: viewport clip, clip path,
    // mask, then opacity.
    if (!layer->Clean() && viewport_clip) multiplyRect(n.viewport_clip, m, *layer);
    if (!layer->Clean() && n.clip) {
      // The box is taken in the node's local space because clipCoverage maps it with m.
      Box bbox = bounds(n, Matrix{}, 0);
      const int ew = layer->ex1 - layer->ex0;
      // Coverage starts at zero over the whole extent, so pixels outside every clip shape turn
      // transparent.
      std::vector<uint8_t> cov(static_cast<size_t>(ew) * (layer->ey1 - layer->ey0), 0);
      clipCoverage(*n.clip, m, bbox, 0, *layer, &cov);
      for (int y = layer->y0; y < layer->y1; ++y) {
        uint8_t* px = layer->At(layer->x0, y);
        const uint8_t* c =
            &cov[static_cast<size_t>(y - layer->ey0) * ew + (layer->x0 - layer->ex0)];
        for (int x = layer->x0; x < layer->x1; ++x, px += 4, ++c) {
          if (*c == 255) continue;
          for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * *c));
        }
      }
    }
    if (!layer->Clean() && n.mask) applyMask(*n.mask, m, bounds(n, Matrix{}, 0), *layer, ctx);
    if (!layer->Clean()) {
      // Opacity as a byte, e.g. 0.5 gives lround(127.5) = 128.
      uint32_t op = static_cast<uint32_t>(std::lround(std::clamp(n.opacity, 0.f, 1.f) * 255));
      for (int y = layer->y0; y < layer->y1; ++y) {
        const uint8_t* s = layer->At(layer->x0, y);
        uint8_t* d = target.At(layer->x0, y);
        for (int x = layer->x0; x < layer->x1; ++x, s += 4, d += 4) {
          if (s[3] == 0) continue;
          if (op == 255)
            blend(d, s[0], s[1], s[2], s[3]);
          else
            blend(d, div255(s[0] * op), div255(s[1] * op), div255(s[2] * op), div255(s[3] * op));
        }
      }
      // The parent's dirty rectangle grows to include what this layer added.
      target.Touch(layer->x0, layer->y0, layer->x1, layer->y1);
    }
    releaseLayer(layer);
  }
  --depth_;
}

void Renderer::shape(const Shape& s, const Matrix& m, Layer& target, const Context& ctx,
                     float alpha) {
  Box bbox = s.path.TightBounds();
  // Default order is fill, stroke, markers. markers_first moves markers ahead; e.g. with
  // stroke_first as well the order is 2, 1, 0.
  uint8_t order[3] = {0, 1, 2};
  if (s.markers_first) {
    order[0] = 2, order[1] = s.stroke_first ? 1 : 0, order[2] = s.stroke_first ? 0 : 1;
  } else if (s.stroke_first) {
    order[0] = 1, order[1] = 0, order[2] = 2;
  }
  for (uint8_t step : order) {
    // alpha is opacity folded in by node, applied to each paint's own opacity.
    if (step == 0 && s.fill.kind != PaintKind::kNone) {
      paintPath(s.path, bbox, s.fill, s.fill_opacity * alpha, false, s.even_odd, s.stroke_style, m,
                target, ctx);
    } else if (step == 1 && s.stroke.kind != PaintKind::kNone && s.stroke_style.width > 0) {
      paintPath(s.path, bbox, s.stroke, s.stroke_opacity * alpha, true, false, s.stroke_style, m,
                target, ctx);
    } else if (step == 2 && (s.marker_start || s.marker_mid || s.marker_end)) {
      markers(s, m, target);
    }
  }
}

void Renderer::paintPath(const Path& path, const Box& bbox, const Paint& paint, float opacity,
                         bool stroke, bool even_odd, const StrokeStyle& style, const Matrix& m,
                         Layer& target, const Context& ctx) {
  const Paint* p = &paint;
  // context-fill and context-stroke take their paint from ctx, which markers set. A missing paint,
  // or one that is itself a context paint, draws nothing.
  if (paint.kind == PaintKind::kContextFill || paint.kind == PaintKind::kContextStroke) {
    bool fill = paint.kind == PaintKind::kContextFill;
    p = fill ? ctx.fill : ctx.stroke;
    if (!p || p->kind == PaintKind::kContextFill || p->kind == PaintKind::kContextStroke) return;
    opacity *= fill ? ctx.fill_opacity : ctx.stroke_opacity;
  }
  if (p->kind == PaintKind::kNone || opacity <= 0) return;
  // poly_ and lines_ are scratch contours reused across calls and cleared first.
  poly_.Clear();
  if (stroke) {
    lines_.Clear();
    // Strokes are flattened into lines_ and outlined by the stroker into poly_; fills flatten
    // straight into poly_.
    Flatten(path, m, false, &lines_);
    stroker_.Outline(lines_, style, m, &poly_);
  } else {
    Flatten(path, m, true, &poly_);
  }
  // Even-odd applies only to fills; stroke outlines are filled with the other rule. The mask
  // covers the w_ × h_ image area.
  raster_.Fill(poly_, even_odd && !stroke, w_, h_, &mask_);
  if (mask_.Empty()) return;
  composite(mask_, *p, opacity, bbox, m, target);
}

void Renderer::composite(const Mask& mask, const Paint& paint, float opacity, const Box& bbox,
                         const Matrix& m, Layer& target) {
  bool touched = false;
  // The part of the mask inside the layer.
  const int mx0 = std::max(mask.x, target.ex0), mx1 = std::min(mask.x + mask.w, target.ex1);
  const int my0 = std::max(mask.y, target.ey0), my1 = std::min(mask.y + mask.h, target.ey1);
  if (mx1 <= mx0 || my1 <= my0) return;
  const int mw = mx1 - mx0;
  if (paint.kind == PaintKind::kColor) {
    Rgba c = paint.current ? current_ : paint.color;
    float a = c.a * opacity;
    // Premultiplied bytes; e.g. opaque red at opacity 0.5 gives pr = lround(127.5) = 128, pg = pb
    // = 0, pa = 128.
    uint32_t pr = static_cast<uint32_t>(std::lround(c.r * a * 255));
    uint32_t pg = static_cast<uint32_t>(std::lround(c.g * a * 255));
    uint32_t pb = static_cast<uint32_t>(std::lround(c.b * a * 255));
    uint32_t pa = static_cast<uint32_t>(std::lround(a * 255));
    if (pa == 0) return;
    for (int y = my0; y < my1; ++y) {
      const uint8_t* cov = &mask.a[static_cast<size_t>(y - mask.y) * mask.w + (mx0 - mask.x)];
      uint8_t* d = target.At(mx0, y);
      for (int x = 0; x < mw; ++x, d += 4) {
        uint32_t k = cov[x];
        if (k == 0) continue;
        if (k == 255)
          blend(d, pr, pg, pb, pa);
        else
          blend(d, div255(pr * k), div255(pg * k), div255(pb * k), div255(pa * k));
      }
    }
    touched = true;
  } else if (paint.kind == PaintKind::kGradient && paint.gradient) {
    const Gradient& g = *paint.gradient;
    Matrix gm = m;
    if (g.units == Units::kObjectBoundingBox) {
      // A box with no width or height cannot carry bounding-box units, so the gradient paints
      // nothing.
      if (!(bbox.Width() > 0 && bbox.Height() > 0)) return;
      gm = gm * bboxMatrix(bbox);
    }
    // The gradient transform applies innermost, after the bounding-box mapping.
    gm = gm * g.transform;
    Matrix inv;
    // A singular matrix has no inverse, so the gradient paints nothing.
    if (!gm.Invert(&inv)) return;
    Lut lut;
    buildLut(g, current_, &lut);
    double lx = g.x2 - g.x1, ly = g.y2 - g.y1, len2 = lx * lx + ly * ly;
    float op = std::clamp(opacity, 0.f, 1.f);
    for (int y = my0; y < my1; ++y) {
      const uint8_t* cov = &mask.a[static_cast<size_t>(y - mask.y) * mask.w + (mx0 - mask.x)];
      uint8_t* d = target.At(mx0, y);
      for (int x = 0; x < mw; ++x, d += 4) {
        if (cov[x] == 0) continue;
        // Each pixel centre is mapped back into gradient space.
        Point p = inv.Apply({mx0 + x + 0.5, y + 0.5});
        double t;
        if (g.radial) {
          if (!radialT(g, p, &t)) continue;
        } else {
          // Projects onto the x1 → x2 vector, divided by its squared length; e.g. x1 = 0, x2 = 10
          // and p.x = 2.5 give t = 0.25. A zero-length vector gives t = 1, the last stop.
          t = len2 > 0 ? ((p.x - g.x1) * lx + (p.y - g.y1) * ly) / len2 : 1;
        }
        t = spread(t, g.spread);
        const auto& c = lut.c[std::clamp(static_cast<int>(std::lround(t * 255)), 0, 255)];
        float k = cov[x] / 255.f * op;
        uint32_t a = static_cast<uint32_t>(c[3] * k + 0.5f);
        if (a == 0) continue;
        // Rounded colour channels are capped at alpha so the pixel stays a valid premultiplied
        // value.
        blend(d, std::min(a, static_cast<uint32_t>(c[0] * k + 0.5f)),
              std::min(a, static_cast<uint32_t>(c[1] * k + 0.5f)),
              std::min(a, static_cast<uint32_t>(c[2] * k + 0.5f)), a);
      }
    }
    touched = true;
  }
  if (touched) target.Touch(mx0, my0, mx1, my1);
}

// Adds each clip shape's coverage to cov as a union, c + a − c·a/255. E.g. two half-covered shapes
// (128 each) give 256 − 64 = 192. Only geometry and fill rule count; paints are ignored.
void Renderer::accumulateClip(const Node& n, const Matrix& parent, int depth, const Layer& l,
                              std::vector<uint8_t>* cov) {
  if (depth > kMaxRenderDepth) return;
  Matrix m = parent * n.transform;
  if (n.kind == NodeKind::kShape && n.shape) {
    poly_.Clear();
    Flatten(n.shape->path, m, true, &poly_);
    Mask mk;
    raster_.Fill(poly_, n.shape->even_odd, w_, h_, &mk);
    // The shape mask is cut to the layer extent, which is the area cov covers.
    const int x0 = std::max(mk.x, l.ex0), x1 = std::min(mk.x + mk.w, l.ex1);
    const int y0 = std::max(mk.y, l.ey0), y1 = std::min(mk.y + mk.h, l.ey1);
    const int ew = l.ex1 - l.ex0;
    for (int y = y0; y < y1; ++y) {
      uint8_t* c = &(*cov)[static_cast<size_t>(y - l.ey0) * ew + (x0 - l.ex0)];
      const uint8_t* a = &mk.a[static_cast<size_t>(y - mk.y) * mk.w + (x0 - mk.x)];
      for (int x = 0; x < x1 - x0; ++x)
        c[x] = static_cast<uint8_t>(c[x] + a[x] - div255(c[x] * a[x]));
    }
    return;
  }
  for (const auto& c : n.children) accumulateClip(*c, m, depth + 1, l, cov);
}

void Renderer::clipCoverage(const ClipPath& clip, const Matrix& m, const Box& bbox, int depth,
                            const Layer& l, std::vector<uint8_t>* cov) {
  if (depth > 8) return;  // nested clip paths deeper than this are ignored
  // Children map through the clip's own transform, then the bounding-box mapping when units ask
  // for it.
  Matrix cm = m * clip.transform;
  if (clip.units == Units::kObjectBoundingBox) {
    if (!(bbox.Width() > 0 && bbox.Height() > 0)) return;  // clips everything
    cm = cm * bboxMatrix(bbox);
  }
  for (const auto& c : clip.children) accumulateClip(*c, cm, 0, l, cov);
  if (clip.clip) {
    std::vector<uint8_t> inner(cov->size(), 0);
    // The clip path's own clip uses m without this clip's transform; intersection is done by
    // multiplying coverages.
    clipCoverage(*clip.clip, m, bbox, depth + 1, l, &inner);
    for (size_t i = 0; i < cov->size(); ++i)
      (*cov)[i] = static_cast<uint8_t>(div255((*cov)[i] * inner[i]));
  }
}

// Multiplies the layer's dirty pixels by the coverage of box under m. A box with no area leaves
// the path empty.
void Renderer::multiplyRect(const Box& box, const Matrix& m, Layer& target) {
  Path p;
  if (box.Width() > 0 && box.Height() > 0) {
    p.MoveTo({box.x0, box.y0});
    p.LineTo({box.x1, box.y0});
    p.LineTo({box.x1, box.y1});
    p.LineTo({box.x0, box.y1});
    p.Close();
  }
  poly_.Clear();
  Flatten(p, m, true, &poly_);
  Mask mk;
  raster_.Fill(poly_, false, w_, h_, &mk);
  for (int y = target.y0; y < target.y1; ++y) {
    uint8_t* px = target.At(target.x0, y);
    for (int x = target.x0; x < target.x1; ++x, px += 4) {
      uint32_t c = mk.At(x, y);
      if (c == 255) continue;
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * c));
    }
  }
}

void Renderer::applyMask(const MaskDef& mask, const Matrix& m, const Box& bbox, Layer& target,
                         const Context& ctx) {
  Box region;
  Matrix content = m;
  bool bbox_ok = bbox.Width() > 0 && bbox.Height() > 0;
  if (mask.units == Units::kObjectBoundingBox) {
    if (bbox_ok) {
      // Fractions of the box; e.g. box x from 10 to 110 with x = −0.1 and w = 1.2 gives region x
      // from 0 to 120.
      region = {bbox.x0 + mask.x * bbox.Width(), bbox.y0 + mask.y * bbox.Height(),
                bbox.x0 + (mask.x + mask.w) * bbox.Width(),
                bbox.y0 + (mask.y + mask.h) * bbox.Height()};
    }
  } else {
    // In user space the region is the mask rectangle as given. With bounding-box units and a
    // degenerate box it stays default, and content is not drawn.
    region = {mask.x, mask.y, mask.x + mask.w, mask.y + mask.h};
  }
  // The mask layer shares the target's extent so pixels line up one for one.
  Layer* ml = acquireLayer(target.ex0, target.ey0, target.ex1, target.ey1);
  if (!ml) {
    // No memory left for the mask: hide what it would have masked.
    for (int y = target.y0; y < target.y1; ++y) {
      uint8_t* px = target.At(target.x0, y);
      std::fill(px, px + static_cast<size_t>(target.x1 - target.x0) * 4, 0);
    }
    return;
  }
  if (mask.content_units == Units::kObjectBoundingBox) {
    if (bbox_ok) content = content * bboxMatrix(bbox);
  }
  if (!region.Empty() && (mask.content_units == Units::kUserSpace || bbox_ok) && mask.content) {
    // Mask content is drawn by node into the mask layer, sharing depth_ and the layer budget.
    for (const auto& c : mask.content->children) node(*c, content, *ml, ctx);
  }
  // Mask content outside the region is cleared before it is read.
  if (!ml->Clean()) multiplyRect(region, m, *ml);
  for (int y = target.y0; y < target.y1; ++y) {
    uint8_t* px = target.At(target.x0, y);
    const uint8_t* mp = ml->At(target.x0, y);
    for (int x = target.x0; x < target.x1; ++x, px += 4, mp += 4) {
      // Alpha masks read the alpha channel; luminance uses weights summing to 256, so opaque white
      // gives (256·255 + 128) >> 8 = 255.
      uint32_t v = mask.alpha ? mp[3] : (54 * mp[0] + 183 * mp[1] + 19 * mp[2] + 128) >> 8;
      if (v == 255) continue;
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * v));
    }
  }
  // The mask layer is cleared and returned to the free list.
  releaseLayer(ml);
}

// Collects one vertex per path point, with incoming and outgoing directions as angles, then draws
// a marker at each vertex.
void Renderer::markers(const Shape& s, const Matrix& m, Layer& target) {
  struct Vertex {
    Point p;
    double in = 0, out = 0;
    bool has_in = false, has_out = false;
  };
  std::vector<Vertex> vs;
  size_t k = 0;
  Point cur, start;
  auto angle = [](Point d) { return std::atan2(d.y, d.x); };
  // Gives the previous vertex its outgoing angle and appends the end point with its incoming
  // angle.
  auto segTo = [&](Point dir_out, Point dir_in, Point end) {
    if (!vs.empty()) {
      vs.back().out = angle(dir_out);
      vs.back().has_out = true;
    }
    vs.push_back({end, angle(dir_in), 0, true, false});
  };
  for (PathOp op : s.path.ops) {
    switch (op) {
      case PathOp::kMove:
        // A move starts a subpath with a vertex that has neither direction yet.
        cur = start = s.path.pts[k++];
        vs.push_back({cur});
        break;
      case PathOp::kLine: {
        Point p = s.path.pts[k++];
        segTo(p - cur, p - cur, p);
        cur = p;
        break;
      }
      case PathOp::kCubic: {
        Point c1 = s.path.pts[k], c2 = s.path.pts[k + 1], p = s.path.pts[k + 2];
        k += 3;
        // Tangents fall back to the next control point when points coincide, so a degenerate cubic
        // still has a direction.
        Point d0 = c1 - cur;
        if (Norm(d0) == 0) d0 = c2 - cur;
        if (Norm(d0) == 0) d0 = p - cur;
        Point d1 = p - c2;
        if (Norm(d1) == 0) d1 = p - c1;
        if (Norm(d1) == 0) d1 = p - cur;
        segTo(d0, d1, p);
        cur = p;
        break;
      }
      case PathOp::kClose:
        // Close adds a segment back to the start unless already there; the start then appears
        // twice as a vertex.
        if (cur.x != start.x || cur.y != start.y) segTo(start - cur, start - cur, start);
        cur = start;
        break;
    }
  }
  if (vs.empty()) return;
  // Markers see the shape's own fill and stroke as context paints.
  Context ctx{&s.fill, &s.stroke, s.fill_opacity, s.stroke_opacity};
  for (size_t i = 0; i < vs.size(); ++i) {
    // The first vertex gets the start marker, the last the end marker, and every other vertex the
    // mid marker.
    const Marker* mk = i == 0               ? s.marker_start.get()
                       : i + 1 == vs.size() ? s.marker_end.get()
                                            : s.marker_mid.get();
    if (!mk || !mk->content) continue;
    const Vertex& v = vs[i];
    double a = mk->angle * std::numbers::pi / 180;
    if (mk->auto_orient) {
      if (v.has_in && v.has_out) {
        // Bisects the incoming and outgoing angles by summing their unit vectors; e.g. 0 and 90°
        // give 45°.
        a = std::atan2(std::sin(v.in) + std::sin(v.out), std::cos(v.in) + std::cos(v.out));
      } else {
        a = v.has_out ? v.out : v.in;
      }
      if (i == 0 && mk->auto_start_reverse) a += std::numbers::pi;
    }
    // With stroke units, the marker scales by the stroke width.
    double sc = mk->stroke_units ? s.stroke_style.width : 1;
    Point ref = mk->view.Apply({mk->ref_x, mk->ref_y});
    // Read right to left: marker view, reference point moved to the origin, scale, rotate, move to
    // the vertex, then the shape's m.
    Matrix mm = m * Matrix::Translate(v.p.x, v.p.y) * Matrix::Rotate(a * 180 / std::numbers::pi) *
                Matrix::Scale(sc, sc) * Matrix::Translate(-ref.x, -ref.y) * mk->view;
    // A temporary group shares the marker's children; a marker clip becomes a viewport clip.
    Node group;
    group.children = mk->content->children;
    if (mk->clip) {
      group.has_viewport_clip = true;
      group.viewport_clip = mk->clip_box;
    }
    node(group, mm, target, ctx);
  }
}

void Renderer::text(const Node& n, const Matrix& m, Layer& target, const Context& ctx) {
  if (!fonts_) return;
  // Runs are grouped into anchored chunks; each chunk is measured first: the
  // pen starts at the chunk's x and moves by each run's dx and advance.
  size_t i = 0;
  std::vector<TextOutline> outs;
  std::vector<char> ok;
  std::vector<double> at;
  while (i < n.text.size()) {
    // A chunk runs from run i up to the next run that sets its own x.
    size_t j = i + 1;
    while (j < n.text.size() && !n.text[j].has_x) ++j;
    outs.assign(j - i, TextOutline{});
    ok.assign(j - i, 0);
    at.assign(j - i, 0);
    double pen = 0;
    for (size_t r = i; r < j; ++r) {
      const TextRun& run = n.text[r];
      FontRequest req{run.text, run.family, run.size, run.weight, run.italic, run.letter_spacing};
      // A run whose outline fails is not drawn and does not move the pen.
      ok[r - i] = fonts_->Outline(req, &outs[r - i]);
      pen += run.dx;
      at[r - i] = pen;
      if (ok[r - i]) pen += outs[r - i].advance;
    }
    // The anchor is the chunk's first character position (after its dx).
    const double total = pen - n.text[i].dx;
    // Anchor 1 shifts by half the chunk width and anchor 2 by all of it; e.g. total 40 with anchor
    // 1 gives shift −20.
    const double shift = n.text[i].anchor == 1 ? -total / 2 : n.text[i].anchor == 2 ? -total : 0;
    for (size_t r = i; r < j; ++r) {
      if (!ok[r - i]) continue;
      const TextRun& run = n.text[r];
      const TextOutline& o = outs[r - i];
      double dy = 0;
      // Baseline codes shift the run by half of ascent minus descent, by ascent, or by minus
      // descent; any other code leaves it on y.
      switch (run.baseline) {
        case 1:
        case 2:
          dy = (o.ascent - o.descent) / 2;
          break;
        case 3:
        case 4:
        case 9:
          dy = o.ascent;
          break;
        case 5:
        case 7:
        case 10:
          dy = -o.descent;
          break;
        default:
          break;
      }
      // Each run sits at the chunk's x plus its pen offset and the anchor shift, at its own y, and
      // rotates about that point.
      Matrix rm = m * Matrix::Translate(n.text[i].x + at[r - i] + shift, run.y);
      if (run.rotate != 0) rm = rm * Matrix::Rotate(run.rotate);
      rm = rm * Matrix::Translate(0, dy);
      // Each run's own outline bounds serve bounding-box paints.
      Box bbox = o.path.TightBounds();
      StrokeStyle ss = run.stroke_style;
      // Text paints fill then stroke and draws no markers.
      if (run.fill.kind != PaintKind::kNone)
        paintPath(o.path, bbox, run.fill, run.fill_opacity, false, run.even_odd, ss, rm, target,
                  ctx);
      if (run.stroke.kind != PaintKind::kNone && ss.width > 0)
        paintPath(o.path, bbox, run.stroke, run.stroke_opacity, true, false, ss, rm, target, ctx);
    }
    i = j;
  }
}

}  // namespace weft::svg
