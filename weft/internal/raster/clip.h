// The clip stack of one worker: pushed shapes (rounded, transformed or soft
// masks) with per-row solid spans cached for the current area.
#pragma once

#include <memory>
#include <vector>

#include "weft/internal/raster/paint.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/scene/atlas.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

class ClipStack {
 public:
  // Starts a new area; the stack is emptied.
  void Reset(const scene::IRect& area);

  // Pushes the clip of a push-clip op. Transforms that cannot be inverted
  // clip everything away.
  void Push(const scene::Scene& s, const scene::Op& op);
  void Pop();
  bool Empty() const { return clips_.empty(); }

  // The bounding box of the clip intersection (the area when no clip).
  const scene::IRect& Box() const { return box_; }

  // The columns [x0, x1) of row y where every clip covers fully.
  void SolidRange(int y, int& x0, int& x1);

  // The product of the clips' coverages at the pixel (x, y).
  float Coverage(int x, int y) const;

 private:
  struct Clip {
    Shape shape;
    scene::Affine inverse;
    bool transformed = false;
    bool round = false;
    bool masked = false;
    bool everything = false;             // clips everything away
    PaintSource paint;                   // soft mask from a paint
    std::shared_ptr<scene::Image> mask;  // soft mask from an image's alpha
    scene::Rect rect, src;
    size_t spans = 0;  // index of this clip's cached rows in spans_
    scene::IRect box;  // the stack's box before this clip
  };
  float coverage(const Clip& c, float px, float py) const;

  scene::IRect area_;
  scene::IRect box_;
  std::vector<Clip> clips_;
  // Two integers per row of the area for each rounded clip; INT_MIN = not
  // computed yet.
  std::vector<int> spans_;
};

// Bilinear sample of an RGBA image's pixel at (u, v) in image pixels,
// neighbours clamped to `src` and the image. Answers premultiplied RGBA 0..1.
RGBAf SampleBilinear(const scene::Image& img, const scene::Rect& src, float u, float v);

}  // namespace weft::raster
