/*
 * Keeps the clip stack a worker applies while drawing, and the bilinear sampler used for soft
 * image masks. Push turns a push-clip op into a Clip holding its shape, any inverse transform and
 * any mask, narrows the running bounding box and, for plain rounded clips, reserves cached span
 * rows; Pop restores the box and frees those rows in stack order. SolidRange gives the fully
 * covered columns of a row, and Coverage multiplies every clip's fractional coverage at a pixel
 * centre. Reset must come first for each area, since cached rows are indexed from its top.
 */
#include "weft/internal/raster/clip.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "weft/internal/scene/geometry.h"

namespace weft::raster {

RGBAf SampleBilinear(const scene::Image& img, const scene::Rect& src, float u, float v) {
  // Empty images, or ones with fewer bytes than W × H × 4, sample as transparent zero.
  if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(img.W) * img.H * 4) return RGBAf{};
  // Edges are ordered so a negative source width or height still gives a range.
  const float sx0 = std::min(src.X, src.X + src.W), sx1 = std::max(src.X, src.X + src.W);
  const float sy0 = std::min(src.Y, src.Y + src.H), sy1 = std::max(src.Y, src.Y + src.H);
  // The texel range the source touches: X 1.5 with W 2 gives columns 1 through 3.
  const int lx = std::clamp(int(std::floor(sx0)), 0, img.W - 1);
  const int hx = std::clamp(int(std::ceil(sx1)) - 1, lx, img.W - 1);
  const int ly = std::clamp(int(std::floor(sy0)), 0, img.H - 1);
  const int hy = std::clamp(int(std::ceil(sy1)) - 1, ly, img.H - 1);
  // Texel centres sit at half-pixel offsets: u = 2.0 gives fx = 1.5, so columns 1 and 2 with
  // weight 0.5 each.
  const float fx = u - 0.5f, fy = v - 0.5f;
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float ax = fx - flx, ay = fy - fly;
  // Neighbours past the range clamp to its edge, so texels outside the source never bleed in.
  const int x0 = std::clamp(int(flx), lx, hx), x1 = std::clamp(int(flx) + 1, lx, hx);
  const int y0 = std::clamp(int(fly), ly, hy), y1 = std::clamp(int(fly) + 1, ly, hy);
  auto px = [&](int x, int y) { return &img.Pix[(size_t(y) * img.W + x) * 4]; };
  const uint8_t *p00 = px(x0, y0), *p10 = px(x1, y0), *p01 = px(x0, y1), *p11 = px(x1, y1);
  const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
  float c[4];
  for (int i = 0; i < 4; i++)
    c[i] = (p00[i] * w00 + p10[i] * w10 + p01[i] * w01 + p11[i] * w11) * (1.f / 255);
  return RGBAf{c[0], c[1], c[2], c[3]};
}

void ClipStack::Reset(const scene::IRect& area) {
  area_ = area;
  box_ = area;
  clips_.clear();
  spans_.clear();
}

void ClipStack::Push(const scene::Scene& s, const scene::Op& op) {
  Clip c;
  c.box = box_;
  c.shape = Shape::Make(op.Rect, op.Radii, op.Continuous);
  c.round = c.shape.round;
  scene::Rect bounds{c.shape.X, c.shape.Y, c.shape.W, c.shape.H};
  if (op.Transform.Set) {
    auto inv = op.Transform.Inverse();
    if (!inv) {
      c.everything = true;
    } else {
      c.inverse = *inv;
      c.transformed = true;
      bounds = op.Transform.Bounds(bounds);
    }
  }
  if (op.Transform.Invalid || op.Rect.Empty()) c.everything = true;
  if (op.Image) {
    c.masked = true;
    c.mask = op.Image;
    c.rect = op.Rect;
    c.src = op.Src;
    if (c.src.W == 0 || c.src.H == 0)
      c.src = scene::Rect{0, 0, float(op.Image->W), float(op.Image->H)};
  } else if (op.Paint != scene::kSolid) {
    c.masked = true;
    c.paint.Setup(s, op, 1);
  }
  // A clip-everything empties the box; otherwise the box shrinks to its overlap with the clip's
  // rounded-out bounds.
  box_ = c.everything ? scene::IRect{} : box_.Intersect(scene::RoundOut(bounds));
  // Only rounded, untransformed, unmasked clips use the cache: two ints per area row, so a 64-row
  // area reserves 128, all INT_MIN until computed.
  if (c.round && !c.transformed && !c.masked) {
    c.spans = spans_.size();
    spans_.resize(spans_.size() + size_t(area_.Y1 - area_.Y0) * 2, INT_MIN);
  }
  clips_.push_back(std::move(c));
}

void ClipStack::Pop() {
  if (clips_.empty()) return;
  const Clip& c = clips_.back();
  box_ = c.box;
  // Pops run in reverse push order, so cutting back to this clip's start frees exactly its rows.
  if (c.round && !c.transformed && !c.masked) spans_.resize(c.spans);
  clips_.pop_back();
}

void ClipStack::SolidRange(int y, int& x0, int& x1) {
  x0 = box_.X0, x1 = box_.X1;
  // Rows outside the box get an empty range.
  if (y < box_.Y0 || y >= box_.Y1) {
    x1 = x0;
    return;
  }
  for (Clip& c : clips_) {
    // Such a clip leaves no row fully covered, so the whole range is empty.
    if (c.transformed || c.masked || c.everything) {
      x1 = x0;
      return;
    }
    int a, b;
    if (c.round) {
      int* row = &spans_[c.spans + size_t(y - area_.Y0) * 2];
      // A row's span is computed the first time it is asked for, then reused.
      if (row[0] == INT_MIN) c.shape.SolidSpan(y, row[0], row[1]);
      a = row[0], b = row[1];
    } else {
      c.shape.SolidSpan(y, a, b);
    }
    x0 = std::max(x0, a);
    x1 = std::min(x1, b);
  }
}

float ClipStack::coverage(const Clip& c, float px, float py) const {
  if (c.everything) return 0;
  if (c.transformed) {
    scene::Point p = c.inverse.Apply(px, py);
    px = p.X, py = p.Y;
  }
  float v = c.shape.Coverage(px, py);
  if (v <= 0 || !c.masked) return v;
  if (c.mask) {
    if (c.mask->Surface) return v;  // video frames are opaque
    // Maps the pixel from the clip rect into source texels: with rect X 10, W 20 and source X 0, W
    // 40, px 15 gives u = 10.
    const float u = c.src.X + (px - c.rect.X) / c.rect.W * c.src.W;
    const float w = c.src.Y + (py - c.rect.Y) / c.rect.H * c.src.H;
    return v * SampleBilinear(*c.mask, c.src, u, w).a;
  }
  return v * c.paint.At(px, py).a;
}

float ClipStack::Coverage(int x, int y) const {
  float v = 1;
  const float px = x + 0.5f, py = y + 0.5f;
  for (const Clip& c : clips_) {
    v *= coverage(c, px, py);
    // Once the product reaches zero, no later clip can raise it.
    if (v <= 0) return 0;
  }
  return v;
}

}  // namespace weft::raster
