// The renderer: draws a compiled node tree into pooled premultiplied RGBA
// layers (coverage masks combined with paints, groups composited with their
// opacity, clip paths and masks) and composites the result onto the target.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "weft/internal/svg/coverage.h"
#include "weft/internal/svg/doc.h"
#include "weft/internal/svg/stroke.h"

namespace weft::svg {

// A layer holds the part of the target its extent names (the bounds of what
// its group may paint, within its parent's extent); pixels are addressed in
// target coordinates.
struct Layer {
  std::vector<uint8_t> pix;                // premultiplied RGBA over the extent
  int ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;  // extent
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;      // dirty rectangle, within the extent
  uint8_t* At(int x, int y) {
    return &pix[(static_cast<size_t>(y - ey0) * (ex1 - ex0) + (x - ex0)) * 4];
  }
  void Touch(int ax, int ay, int bx, int by) {
    ax = std::max(ax, ex0), ay = std::max(ay, ey0), bx = std::min(bx, ex1), by = std::min(by, ey1);
    if (bx <= ax || by <= ay) return;
    if (x1 <= x0 || y1 <= y0) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by;
      return;
    }
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  bool Clean() const { return x1 <= x0 || y1 <= y0; }
};

class Renderer {
 public:
  // Draws `root` with `m` (user space → image pixels) onto `image`.
  void Draw(const Node& root, const Image& image, const Matrix& m, Color current, Fonts* fonts);

  // The most layer memory the last drawings held at once (bytes).
  size_t PeakLayerBytes() const { return peak_bytes_; }

  // Renderers are pooled: one per drawing call, reused afterwards.
  static std::unique_ptr<Renderer> Acquire();
  static void Release(std::unique_ptr<Renderer> r);

 private:
  struct Context {
    const Paint* fill = nullptr;    // context-fill inside markers
    const Paint* stroke = nullptr;  // context-stroke inside markers
    float fill_opacity = 1, stroke_opacity = 1;
  };

  // A cleared layer over [x0, x1) × [y0, y1) of the target, or null when the
  // layer budget is spent.
  Layer* acquireLayer(int x0, int y0, int x1, int y1);
  void releaseLayer(Layer* l);
  void node(const Node& n, const Matrix& parent, Layer& target, const Context& ctx);
  void shape(const Shape& s, const Matrix& m, Layer& target, const Context& ctx, float alpha);
  void text(const Node& n, const Matrix& m, Layer& target, const Context& ctx);
  void markers(const Shape& s, const Matrix& m, Layer& target);
  void paintPath(const Path& path, const Box& bbox, const Paint& paint, float opacity, bool stroke,
                 bool even_odd, const StrokeStyle& style, const Matrix& m, Layer& target,
                 const Context& ctx);
  void composite(const Mask& mask, const Paint& paint, float opacity, const Box& bbox,
                 const Matrix& m, Layer& target);
  // Clip coverage over the extent of `l`, one byte per pixel.
  void clipCoverage(const ClipPath& clip, const Matrix& m, const Box& bbox, int depth,
                    const Layer& l, std::vector<uint8_t>* cov);
  void accumulateClip(const Node& n, const Matrix& m, int depth, const Layer& l,
                      std::vector<uint8_t>* cov);
  void applyMask(const MaskDef& mask, const Matrix& m, const Box& bbox, Layer& target,
                 const Context& ctx);
  void multiplyRect(const Box& box, const Matrix& m, Layer& target);
  Box bounds(const Node& n, const Matrix& m, int depth);

  int w_ = 0, h_ = 0;
  Rgba current_;
  Fonts* fonts_ = nullptr;
  int depth_ = 0;
  std::vector<std::unique_ptr<Layer>> free_layers_;
  size_t live_bytes_ = 0, peak_bytes_ = 0;
  Contours poly_, lines_;
  Stroker stroker_;
  Rasterizer raster_;
  Mask mask_;
};

}  // namespace weft::svg
