#include "weft/internal/svg/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "weft/internal/svg/flatten.h"

namespace weft::svg {
namespace {

constexpr int kMaxRenderDepth = 512;
// Layers alive at once during one drawing, in bytes (the target's own layer
// is granted regardless), and what a pooled renderer keeps between drawings.
constexpr size_t kLayerBudget = size_t{256} << 20;
constexpr size_t kPooledLayerBytes = size_t{32} << 20;

inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Source-over of one premultiplied pixel.
inline void blend(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 255) {
    d[0] = static_cast<uint8_t>(r), d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(b), d[3] = 255;
    return;
  }
  uint32_t ia = 255 - a;
  d[0] = static_cast<uint8_t>(std::min<uint32_t>(255, r + div255(d[0] * ia)));
  d[1] = static_cast<uint8_t>(std::min<uint32_t>(255, g + div255(d[1] * ia)));
  d[2] = static_cast<uint8_t>(std::min<uint32_t>(255, b + div255(d[2] * ia)));
  d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, a + div255(d[3] * ia)));
}

Matrix bboxMatrix(const Box& b) { return {b.Width(), 0, 0, b.Height(), b.x0, b.y0}; }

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
  std::array<std::array<float, 4>, 256> c;
};

void buildLut(const Gradient& g, const Rgba& current, Lut* lut) {
  auto premul = [&](const GradientStop& s) {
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
  return t;
}

// The gradient parameter of a point under the two-circle model; false when the
// point lies outside every circle of the cone.
bool radialT(const Gradient& g, Point p, double* t) {
  double cdx = g.cx - g.fx, cdy = g.cy - g.fy, dr = g.r - g.fr;
  double pdx = p.x - g.fx, pdy = p.y - g.fy;
  double a = cdx * cdx + cdy * cdy - dr * dr;
  double b = pdx * cdx + pdy * cdy + g.fr * dr;
  double c = pdx * pdx + pdy * pdy - g.fr * g.fr;
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) < 1e-12) return false;
    double s = c / (2 * b);
    if (g.fr + s * dr < 0) return false;
    *t = s;
    return true;
  }
  double disc = b * b - a * c;
  if (disc < 0) return false;
  double sq = std::sqrt(disc);
  double t1 = (b + sq) / a, t2 = (b - sq) / a;
  double hi = std::max(t1, t2), lo = std::min(t1, t2);
  if (g.fr + hi * dr >= 0) return *t = hi, true;
  if (g.fr + lo * dr >= 0) return *t = lo, true;
  return false;
}

// True when everything `n` may paint lies inside `box` (both in the
// coordinates `m` maps to): a viewport clip around it would change nothing.
bool paintsInside(const Node& n, const Matrix& m, const Box& box, int depth) {
  if (depth > kMaxRenderDepth || n.kind == NodeKind::kText) return false;
  if (n.kind == NodeKind::kShape) {
    if (!n.shape) return true;
    const Shape& s = *n.shape;
    if (s.marker_start || s.marker_mid || s.marker_end) return false;
    double out = 0;
    if (s.stroke.kind != PaintKind::kNone) {
      // Miter tips reach at most miter-limit × half the width, square caps
      // √2 × it; round and bevel joins and other caps stay within it.
      const StrokeStyle& st = s.stroke_style;
      double k = st.cap == Cap::kSquare ? std::numbers::sqrt2 : 1.0;
      if (st.join == Join::kMiter) k = std::max(k, st.miter);
      out = st.width / 2 * k;
    }
    Box b = s.path.ControlBounds();
    Box t = transformBox({b.x0 - out, b.y0 - out, b.x1 + out, b.y1 + out}, m);
    return t.x0 >= box.x0 && t.y0 >= box.y0 && t.x1 <= box.x1 && t.y1 <= box.y1;
  }
  for (const auto& c : n.children)
    if (!paintsInside(*c, m * c->transform, box, depth + 1)) return false;
  return true;
}

std::mutex g_pool_mu;
std::vector<std::unique_ptr<Renderer>>& pool() {
  static auto* p = new std::vector<std::unique_ptr<Renderer>>();
  return *p;
}

}  // namespace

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
  for (size_t i = 0; i < free.size(); ++i) {
    kept += free[i]->pix.size();
    if (kept > kPooledLayerBytes) {
      free.resize(i);
      break;
    }
  }
  std::lock_guard<std::mutex> lock(g_pool_mu);
  if (pool().size() < 16) pool().push_back(std::move(r));
}

Layer* Renderer::acquireLayer() {
  size_t size = static_cast<size_t>(w_) * h_ * 4;
  // The target's own layer is always granted; nested ones only within the
  // budget, so deeply nested groups cannot take memory without bound.
  if (live_bytes_ > 0 && live_bytes_ + size > kLayerBudget) return nullptr;
  live_bytes_ += size;
  peak_bytes_ = std::max(peak_bytes_, live_bytes_);
  std::unique_ptr<Layer> l;
  if (!free_layers_.empty()) {
    l = std::move(free_layers_.back());
    free_layers_.pop_back();
  } else {
    l = std::make_unique<Layer>();
  }
  if (l->pix.size() != size) l->pix.assign(size, 0);
  l->x0 = l->y0 = l->x1 = l->y1 = 0;
  return l.release();
}

void Renderer::releaseLayer(Layer* l) {
  std::unique_ptr<Layer> owned(l);
  live_bytes_ -= l->pix.size();
  // Cleared over the dirty rectangle only: the rest is still zero.
  for (int y = l->y0; y < l->y1; ++y) {
    uint8_t* row = &l->pix[(static_cast<size_t>(y) * w_ + l->x0) * 4];
    std::fill(row, row + static_cast<size_t>(l->x1 - l->x0) * 4, 0);
  }
  l->x0 = l->y0 = l->x1 = l->y1 = 0;
  free_layers_.push_back(std::move(owned));
}

void Renderer::Draw(const Node& root, const Image& image, const Matrix& m, Color current,
                    Fonts* fonts) {
  if (image.width <= 0 || image.height <= 0 || !image.pix) return;
  if (w_ != image.width || h_ != image.height) free_layers_.clear();
  w_ = image.width, h_ = image.height;
  current_ = {current.R / 255.f, current.G / 255.f, current.B / 255.f, current.A / 255.f};
  fonts_ = fonts;
  depth_ = 0;
  live_bytes_ = 0;
  Layer* layer = acquireLayer();
  node(root, m, *layer, Context{});
  for (int y = layer->y0; y < layer->y1; ++y) {
    const uint8_t* src = &layer->pix[(static_cast<size_t>(y) * w_ + layer->x0) * 4];
    uint8_t* dst = image.pix + y * image.stride + static_cast<ptrdiff_t>(layer->x0) * 4;
    for (int x = layer->x0; x < layer->x1; ++x, src += 4, dst += 4) {
      if (src[3] == 0) continue;
      blend(dst, src[0], src[1], src[2], src[3]);
    }
  }
  releaseLayer(layer);
}

Box Renderer::bounds(const Node& n, const Matrix& m, int depth) {
  BoxBuilder bb;
  if (depth > kMaxRenderDepth) return {};
  if (n.kind == NodeKind::kShape && n.shape) {
    Box b = n.shape->path.TightBounds();
    if (m.b == 0 && m.c == 0) return transformBox(b, m);
    // Rotated content: the box of the transformed control points.
    for (Point p : n.shape->path.pts) bb.Add(m.Apply(p));
    return bb.Get();
  }
  for (const auto& c : n.children) {
    Box b = bounds(*c, m * c->transform, depth + 1);
    if (b.Width() < 0 || b.Height() < 0 || (b.x0 == 0 && b.x1 == 0 && b.y0 == 0 && b.y1 == 0))
      continue;
    bb.Add({b.x0, b.y0});
    bb.Add({b.x1, b.y1});
  }
  return bb.Get();
}

void Renderer::node(const Node& n, const Matrix& parent, Layer& target, const Context& ctx) {
  if (n.opacity <= 0 || depth_ > kMaxRenderDepth) return;
  ++depth_;
  Matrix m = parent * n.transform;
  bool viewport_clip = n.has_viewport_clip;
  if (viewport_clip && n.viewport_clip.Width() > 0 && n.viewport_clip.Height() > 0) {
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
    if (fill != stroke && !s.marker_start && !s.marker_mid && !s.marker_end) fold = n.opacity;
  }
  bool own = (n.opacity < 1 && fold == 1) || n.clip || n.mask || viewport_clip;
  Layer* layer = own ? acquireLayer() : &target;
  if (!layer) {
    // Over the layer budget: the group is not drawn (as beyond the depth limit).
    --depth_;
    return;
  }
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
    if (!layer->Clean() && viewport_clip) multiplyRect(n.viewport_clip, m, *layer);
    if (!layer->Clean() && n.clip) {
      Box bbox = bounds(n, Matrix{}, 0);
      std::vector<uint8_t> cov(static_cast<size_t>(w_) * h_, 0);
      clipCoverage(*n.clip, m, bbox, 0, &cov);
      for (int y = layer->y0; y < layer->y1; ++y) {
        uint8_t* px = &layer->pix[(static_cast<size_t>(y) * w_ + layer->x0) * 4];
        const uint8_t* c = &cov[static_cast<size_t>(y) * w_ + layer->x0];
        for (int x = layer->x0; x < layer->x1; ++x, px += 4, ++c) {
          if (*c == 255) continue;
          for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * *c));
        }
      }
    }
    if (!layer->Clean() && n.mask) applyMask(*n.mask, m, bounds(n, Matrix{}, 0), *layer, ctx);
    if (!layer->Clean()) {
      uint32_t op = static_cast<uint32_t>(std::lround(std::clamp(n.opacity, 0.f, 1.f) * 255));
      for (int y = layer->y0; y < layer->y1; ++y) {
        const uint8_t* s = &layer->pix[(static_cast<size_t>(y) * w_ + layer->x0) * 4];
        uint8_t* d = &target.pix[(static_cast<size_t>(y) * w_ + layer->x0) * 4];
        for (int x = layer->x0; x < layer->x1; ++x, s += 4, d += 4) {
          if (s[3] == 0) continue;
          if (op == 255)
            blend(d, s[0], s[1], s[2], s[3]);
          else
            blend(d, div255(s[0] * op), div255(s[1] * op), div255(s[2] * op), div255(s[3] * op));
        }
      }
      target.Touch(layer->x0, layer->y0, layer->x1, layer->y1);
    }
    releaseLayer(layer);
  }
  --depth_;
}

void Renderer::shape(const Shape& s, const Matrix& m, Layer& target, const Context& ctx,
                     float alpha) {
  Box bbox = s.path.TightBounds();
  uint8_t order[3] = {0, 1, 2};
  if (s.markers_first) {
    order[0] = 2, order[1] = s.stroke_first ? 1 : 0, order[2] = s.stroke_first ? 0 : 1;
  } else if (s.stroke_first) {
    order[0] = 1, order[1] = 0, order[2] = 2;
  }
  for (uint8_t step : order) {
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
  if (paint.kind == PaintKind::kContextFill || paint.kind == PaintKind::kContextStroke) {
    bool fill = paint.kind == PaintKind::kContextFill;
    p = fill ? ctx.fill : ctx.stroke;
    if (!p || p->kind == PaintKind::kContextFill || p->kind == PaintKind::kContextStroke) return;
    opacity *= fill ? ctx.fill_opacity : ctx.stroke_opacity;
  }
  if (p->kind == PaintKind::kNone || opacity <= 0) return;
  poly_.Clear();
  if (stroke) {
    lines_.Clear();
    Flatten(path, m, false, &lines_);
    stroker_.Outline(lines_, style, m, &poly_);
  } else {
    Flatten(path, m, true, &poly_);
  }
  raster_.Fill(poly_, even_odd && !stroke, w_, h_, &mask_);
  if (mask_.Empty()) return;
  composite(mask_, *p, opacity, bbox, m, target);
}

void Renderer::composite(const Mask& mask, const Paint& paint, float opacity, const Box& bbox,
                         const Matrix& m, Layer& target) {
  bool touched = false;
  if (paint.kind == PaintKind::kColor) {
    Rgba c = paint.current ? current_ : paint.color;
    float a = c.a * opacity;
    uint32_t pr = static_cast<uint32_t>(std::lround(c.r * a * 255));
    uint32_t pg = static_cast<uint32_t>(std::lround(c.g * a * 255));
    uint32_t pb = static_cast<uint32_t>(std::lround(c.b * a * 255));
    uint32_t pa = static_cast<uint32_t>(std::lround(a * 255));
    if (pa == 0) return;
    for (int y = 0; y < mask.h; ++y) {
      const uint8_t* cov = &mask.a[static_cast<size_t>(y) * mask.w];
      uint8_t* d = &target.pix[(static_cast<size_t>(mask.y + y) * w_ + mask.x) * 4];
      for (int x = 0; x < mask.w; ++x, d += 4) {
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
      if (!(bbox.Width() > 0 && bbox.Height() > 0)) return;
      gm = gm * bboxMatrix(bbox);
    }
    gm = gm * g.transform;
    Matrix inv;
    if (!gm.Invert(&inv)) return;
    Lut lut;
    buildLut(g, current_, &lut);
    double lx = g.x2 - g.x1, ly = g.y2 - g.y1, len2 = lx * lx + ly * ly;
    float op = std::clamp(opacity, 0.f, 1.f);
    for (int y = 0; y < mask.h; ++y) {
      const uint8_t* cov = &mask.a[static_cast<size_t>(y) * mask.w];
      uint8_t* d = &target.pix[(static_cast<size_t>(mask.y + y) * w_ + mask.x) * 4];
      for (int x = 0; x < mask.w; ++x, d += 4) {
        if (cov[x] == 0) continue;
        Point p = inv.Apply({mask.x + x + 0.5, mask.y + y + 0.5});
        double t;
        if (g.radial) {
          if (!radialT(g, p, &t)) continue;
        } else {
          t = len2 > 0 ? ((p.x - g.x1) * lx + (p.y - g.y1) * ly) / len2 : 1;
        }
        t = spread(t, g.spread);
        const auto& c = lut.c[std::clamp(static_cast<int>(std::lround(t * 255)), 0, 255)];
        float k = cov[x] / 255.f * op;
        uint32_t a = static_cast<uint32_t>(c[3] * k + 0.5f);
        if (a == 0) continue;
        blend(d, std::min(a, static_cast<uint32_t>(c[0] * k + 0.5f)),
              std::min(a, static_cast<uint32_t>(c[1] * k + 0.5f)),
              std::min(a, static_cast<uint32_t>(c[2] * k + 0.5f)), a);
      }
    }
    touched = true;
  }
  if (touched) target.Touch(mask.x, mask.y, mask.x + mask.w, mask.y + mask.h);
}

void Renderer::accumulateClip(const Node& n, const Matrix& parent, int depth,
                              std::vector<uint8_t>* cov) {
  if (depth > kMaxRenderDepth) return;
  Matrix m = parent * n.transform;
  if (n.kind == NodeKind::kShape && n.shape) {
    poly_.Clear();
    Flatten(n.shape->path, m, true, &poly_);
    Mask mk;
    raster_.Fill(poly_, n.shape->even_odd, w_, h_, &mk);
    for (int y = 0; y < mk.h; ++y) {
      uint8_t* c = &(*cov)[static_cast<size_t>(mk.y + y) * w_ + mk.x];
      const uint8_t* a = &mk.a[static_cast<size_t>(y) * mk.w];
      for (int x = 0; x < mk.w; ++x) c[x] = static_cast<uint8_t>(c[x] + a[x] - div255(c[x] * a[x]));
    }
    return;
  }
  for (const auto& c : n.children) accumulateClip(*c, m, depth + 1, cov);
}

void Renderer::clipCoverage(const ClipPath& clip, const Matrix& m, const Box& bbox, int depth,
                            std::vector<uint8_t>* cov) {
  if (depth > 8) return;  // nested clip paths deeper than this are ignored
  Matrix cm = m * clip.transform;
  if (clip.units == Units::kObjectBoundingBox) {
    if (!(bbox.Width() > 0 && bbox.Height() > 0)) return;  // clips everything
    cm = cm * bboxMatrix(bbox);
  }
  for (const auto& c : clip.children) accumulateClip(*c, cm, 0, cov);
  if (clip.clip) {
    std::vector<uint8_t> inner(cov->size(), 0);
    clipCoverage(*clip.clip, m, bbox, depth + 1, &inner);
    for (size_t i = 0; i < cov->size(); ++i)
      (*cov)[i] = static_cast<uint8_t>(div255((*cov)[i] * inner[i]));
  }
}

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
    uint8_t* px = &target.pix[(static_cast<size_t>(y) * w_ + target.x0) * 4];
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
      region = {bbox.x0 + mask.x * bbox.Width(), bbox.y0 + mask.y * bbox.Height(),
                bbox.x0 + (mask.x + mask.w) * bbox.Width(),
                bbox.y0 + (mask.y + mask.h) * bbox.Height()};
    }
  } else {
    region = {mask.x, mask.y, mask.x + mask.w, mask.y + mask.h};
  }
  Layer* ml = acquireLayer();
  if (!ml) {
    // No memory left for the mask: hide what it would have masked.
    for (int y = target.y0; y < target.y1; ++y) {
      uint8_t* px = &target.pix[(static_cast<size_t>(y) * w_ + target.x0) * 4];
      std::fill(px, px + static_cast<size_t>(target.x1 - target.x0) * 4, 0);
    }
    return;
  }
  if (mask.content_units == Units::kObjectBoundingBox) {
    if (bbox_ok) content = content * bboxMatrix(bbox);
  }
  if (!region.Empty() && (mask.content_units == Units::kUserSpace || bbox_ok) && mask.content) {
    for (const auto& c : mask.content->children) node(*c, content, *ml, ctx);
  }
  if (!ml->Clean()) multiplyRect(region, m, *ml);
  for (int y = target.y0; y < target.y1; ++y) {
    uint8_t* px = &target.pix[(static_cast<size_t>(y) * w_ + target.x0) * 4];
    const uint8_t* mp = &ml->pix[(static_cast<size_t>(y) * w_ + target.x0) * 4];
    for (int x = target.x0; x < target.x1; ++x, px += 4, mp += 4) {
      uint32_t v = mask.alpha ? mp[3] : (54 * mp[0] + 183 * mp[1] + 19 * mp[2] + 128) >> 8;
      if (v == 255) continue;
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(div255(px[k] * v));
    }
  }
  releaseLayer(ml);
}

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
        if (cur.x != start.x || cur.y != start.y) segTo(start - cur, start - cur, start);
        cur = start;
        break;
    }
  }
  if (vs.empty()) return;
  Context ctx{&s.fill, &s.stroke, s.fill_opacity, s.stroke_opacity};
  for (size_t i = 0; i < vs.size(); ++i) {
    const Marker* mk = i == 0               ? s.marker_start.get()
                       : i + 1 == vs.size() ? s.marker_end.get()
                                            : s.marker_mid.get();
    if (!mk || !mk->content) continue;
    const Vertex& v = vs[i];
    double a = mk->angle * std::numbers::pi / 180;
    if (mk->auto_orient) {
      if (v.has_in && v.has_out) {
        a = std::atan2(std::sin(v.in) + std::sin(v.out), std::cos(v.in) + std::cos(v.out));
      } else {
        a = v.has_out ? v.out : v.in;
      }
      if (i == 0 && mk->auto_start_reverse) a += std::numbers::pi;
    }
    double sc = mk->stroke_units ? s.stroke_style.width : 1;
    Point ref = mk->view.Apply({mk->ref_x, mk->ref_y});
    Matrix mm = m * Matrix::Translate(v.p.x, v.p.y) * Matrix::Rotate(a * 180 / std::numbers::pi) *
                Matrix::Scale(sc, sc) * Matrix::Translate(-ref.x, -ref.y) * mk->view;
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
    size_t j = i + 1;
    while (j < n.text.size() && !n.text[j].has_x) ++j;
    outs.assign(j - i, TextOutline{});
    ok.assign(j - i, 0);
    at.assign(j - i, 0);
    double pen = 0;
    for (size_t r = i; r < j; ++r) {
      const TextRun& run = n.text[r];
      FontRequest req{run.text, run.family, run.size, run.weight, run.italic, run.letter_spacing};
      ok[r - i] = fonts_->Outline(req, &outs[r - i]);
      pen += run.dx;
      at[r - i] = pen;
      if (ok[r - i]) pen += outs[r - i].advance;
    }
    // The anchor is the chunk's first character position (after its dx).
    const double total = pen - n.text[i].dx;
    const double shift = n.text[i].anchor == 1 ? -total / 2 : n.text[i].anchor == 2 ? -total : 0;
    for (size_t r = i; r < j; ++r) {
      if (!ok[r - i]) continue;
      const TextRun& run = n.text[r];
      const TextOutline& o = outs[r - i];
      double dy = 0;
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
      Matrix rm = m * Matrix::Translate(n.text[i].x + at[r - i] + shift, run.y);
      if (run.rotate != 0) rm = rm * Matrix::Rotate(run.rotate);
      rm = rm * Matrix::Translate(0, dy);
      Box bbox = o.path.TightBounds();
      StrokeStyle ss = run.stroke_style;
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
