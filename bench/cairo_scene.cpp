/*
 * Replays a weft scene's ops onto a cairo context, in order. Draw clears the target, then for each
 * op it builds a path with roundRect and sets a source with paint or source before filling or
 * masking. Image pixels and the glyph mask atlas are converted to cairo surfaces on first use and
 * cached in CairoScene until it is destroyed. Clip pushes and pops map to cairo_save and
 * cairo_restore, so clips nest through cairo's state stack.
 */
#include "bench/cairo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace bench {
namespace {

using weft::scene::Color;
using weft::scene::Op;
using weft::scene::Rect;

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half of each side; w=10, h=4, r=5 gives r=2.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  const double pi = std::numbers::pi;
  // Starts a new sub-path so the first arc does not connect to a shape already in the path. The
  // border ring relies on this to hold two separate shapes.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void shape(cairo_t* cr, const Op& op) {
  // Only Radii[0] is used, so every corner gets the first radius.
  roundRect(cr, op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H, op.Radii[0]);
}

// An opacity of zero is read as fully opaque.
double opacityOf(const Op& op) { return op.Opacity == 0 ? 1.0 : op.Opacity; }

void source(cairo_t* cr, Color c, double alpha) {
  // Channels go from 0-255 to 0-1, and alpha is scaled by the op's opacity: A=128 with opacity 0.5
  // gives about 0.25.
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * alpha);
}

void stop(cairo_pattern_t* p, double at, Color c, double alpha) {
  cairo_pattern_add_color_stop_rgba(p, at, c.R / 255.0, c.G / 255.0, c.B / 255.0,
                                    c.A / 255.0 * alpha);
}

// Sets the op's paint as the source (the caller destroys nothing: the
// pattern is released after the fill).
cairo_pattern_t* paint(cairo_t* cr, const weft::scene::Scene& s, const Op& op, double alpha) {
  const auto& g = op.Gradient;
  cairo_pattern_t* p = nullptr;
  auto stops = [&] {
    // Adds the scene's stops in the half-open range [Stops[0], Stops[1]). Indices past the end of
    // s.Stops are skipped.
    for (uint32_t i = op.Stops[0]; i < op.Stops[1] && i < s.Stops.size(); ++i) {
      stop(p, s.Stops[i].At, s.Stops[i].Color, alpha);
    }
  };
  switch (op.Paint) {
    case weft::scene::kLinear:
    // Oklab variants are drawn exactly like the plain ones.
    case weft::scene::kLinearOklab:
      // g holds the start and end points; Color sits at offset 0 and Color2 at offset 1.
      p = cairo_pattern_create_linear(g[0], g[1], g[2], g[3]);
      stop(p, 0, op.Color, alpha);
      stop(p, 1, op.Color2, alpha);
      break;
    case weft::scene::kLinearStops:
    case weft::scene::kLinearStopsOklab:
      p = cairo_pattern_create_linear(g[0], g[1], g[2], g[3]);
      stops();
      break;
    case weft::scene::kRadial:
    case weft::scene::kRadialOklab:
      // Both circles share the centre (g[0], g[1]), and the gradient runs from radius 0 to g[2].
      p = cairo_pattern_create_radial(g[0], g[1], 0, g[0], g[1], g[2]);
      stops();
      break;
    case weft::scene::kConic:
    case weft::scene::kConicOklab:
      // Uses the first stop when the range is non-empty and in bounds, otherwise op.Color. No
      // pattern is made, so nullptr tells the caller there is nothing to destroy.
      if (op.Stops[1] > op.Stops[0] && op.Stops[0] < s.Stops.size()) {
        source(cr, s.Stops[op.Stops[0]].Color, alpha);
      } else {
        source(cr, op.Color, alpha);
      }
      return nullptr;
    default:
      source(cr, op.Color, alpha);
      return nullptr;
  }
  // The caller must destroy the returned pattern after filling.
  cairo_set_source(cr, p);
  return p;
}

}  // namespace

CairoScene::~CairoScene() {
  // The destructor body runs before the members are destroyed, so atlas_ is destroyed before
  // atlasCopy_ frees the buffer it points into.
  for (auto& [id, surf] : images_) cairo_surface_destroy(surf);
  if (atlas_ != nullptr) cairo_surface_destroy(atlas_);
}

cairo_surface_t* CairoScene::image(const weft::scene::Image& img) {
  // Cached by id alone; a later image with the same id gets the first surface.
  auto it = images_.find(img.id);
  if (it != images_.end()) return it->second;
  // Premultiplied RGBA to cairo's native-endian premultiplied ARGB.
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.W, img.H);
  uint8_t* dst = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < img.H; ++y) {
    // cairo's stride can exceed W*4, so rows are addressed by stride.
    auto* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * stride);
    for (int x = 0; x < img.W; ++x) {
      const uint8_t* p = &img.Pix[(size_t(y) * img.W + x) * 4];
      // Writing a whole uint32_t stores A<<24|R<<16|G<<8|B in native byte order, which is how
      // ARGB32 is laid out.
      row[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  // Required after writing a surface's data directly, before cairo reads it.
  cairo_surface_mark_dirty(surf);
  images_[img.id] = surf;
  return surf;
}

cairo_surface_t* CairoScene::atlas(const weft::scene::Atlas& a) {
  // Cached by the address of the pixel buffer; a new buffer means a rebuild.
  if (atlas_ != nullptr && atlasPix_ == a.Pix.data()) return atlas_;
  // The old surface is destroyed before reset frees the buffer under it.
  if (atlas_ != nullptr) cairo_surface_destroy(atlas_);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, a.W);
  atlasCopy_.reset(new uint8_t[size_t(stride) * a.H]);
  for (int y = 0; y < a.H; ++y) {
    // Source rows are W bytes apart, while cairo's A8 rows must use its aligned stride, so the
    // rows are copied one by one.
    std::memcpy(&atlasCopy_[size_t(y) * stride], &a.Pix[size_t(y) * a.W], size_t(a.W));
  }
  // The surface does not own atlasCopy_, which must outlive it.
  atlas_ = cairo_image_surface_create_for_data(atlasCopy_.get(), CAIRO_FORMAT_A8, a.W, a.H, stride);
  atlasPix_ = a.Pix.data();
  return atlas_;
}

void CairoScene::Draw(cairo_t* cr, const weft::scene::Scene& s) {
  // SOURCE replaces every pixel, alpha included, with the clear colour. OVER then blends the ops
  // on top.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  source(cr, s.Clear, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const Op& op : s.Ops) {
    const double alpha = opacityOf(op);
    switch (op.Kind) {
      case weft::scene::kFill: {
        shape(cr, op);
        cairo_pattern_t* p = paint(cr, s, op, alpha);
        cairo_fill(cr);
        if (p != nullptr) cairo_pattern_destroy(p);
        if (op.Border[0] > 0 && op.BorderColor.A > 0) {
          // The border as the even-odd ring between the outer and inner shapes.
          const double b = op.Border[0];
          shape(cr, op);
          roundRect(cr, op.Rect.X + b, op.Rect.Y + b, op.Rect.W - 2 * b, op.Rect.H - 2 * b,
                    std::max(0.0, double(op.Radii[0]) - b));
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
          source(cr, op.BorderColor, alpha);
          cairo_fill(cr);
          // Restores cairo's default fill rule for later fills.
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        break;
      }
      case weft::scene::kShadow: {
        const Rect& r = op.Rect;
        // Inset shadows are not drawn at all.
        if (op.Inset) break;
        // Stacked layers approximating the blur's falloff.
        constexpr int kLayers = 6;
        for (int k = 0; k < kLayers; k++) {
          // The largest layer comes first and each one shrinks. With Blur 12, g runs 11, 9, 7, 5,
          // 3, 1. Each layer adds alpha/6×1.6, so the centre, covered by all six layers, builds up
          // the most.
          const double g = op.Blur * (1 - (k + 0.5) / kLayers);
          roundRect(cr, r.X - g, r.Y - g, r.W + 2 * g, r.H + 2 * g, op.Radii[0] + g);
          source(cr, op.Color, alpha / kLayers * 1.6);
          cairo_fill(cr);
        }
        break;
      }
      case weft::scene::kImage: {
        // Skips ops with no image, no pixels or an empty source rectangle, which would otherwise
        // divide by zero in the scale.
        if (!op.Image || op.Image->Pix.empty() || op.Src.W <= 0 || op.Src.H <= 0) break;
        cairo_save(cr);
        shape(cr, op);
        cairo_clip(cr);
        cairo_translate(cr, op.Rect.X, op.Rect.Y);
        // Maps the Src rectangle onto the op's Rect. The offset (-Src.X, -Src.Y) puts the source's
        // top-left corner at the origin.
        cairo_scale(cr, op.Rect.W / op.Src.W, op.Rect.H / op.Src.H);
        cairo_set_source_surface(cr, image(*op.Image), -op.Src.X, -op.Src.Y);
        cairo_paint_with_alpha(cr, alpha);
        // Undoes the clip and the transform.
        cairo_restore(cr);
        break;
      }
      case weft::scene::kGlyphs: {
        if (s.MaskAtlas == nullptr) break;
        cairo_surface_t* mask = atlas(*s.MaskAtlas);
        for (uint32_t i = op.Start; i < op.End && i < s.Glyphs.size(); ++i) {
          const weft::scene::Glyph& g = s.Glyphs[i];
          cairo_save(cr);
          // Clips to the glyph's cell so that only its part of the atlas shows through the mask.
          cairo_rectangle(cr, g.X, g.Y, g.UW, g.VH);
          cairo_clip(cr);
          cairo_pattern_t* p = paint(cr, s, op, alpha);
          // For solid or conic paints, paint has already set a colour, and the glyph's own colour
          // replaces it here. Gradients keep the op's pattern.
          if (p == nullptr) source(cr, g.Color, alpha);
          // Offsets the atlas so that its cell at (U, V) lands at (X, Y).
          cairo_mask_surface(cr, mask, g.X - g.U, g.Y - g.V);
          if (p != nullptr) cairo_pattern_destroy(p);
          cairo_restore(cr);
        }
        break;
      }
      case weft::scene::kPushClip:
        // The matching kPopClip's cairo_restore removes this clip.
        cairo_save(cr);
        shape(cr, op);
        cairo_clip(cr);
        break;
      case weft::scene::kPopClip:
        cairo_restore(cr);
        break;
      default:
        break;
    }
  }
}

}  // namespace bench
