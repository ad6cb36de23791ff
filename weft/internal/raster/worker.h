// One worker's renderer: draws the ops of a scene into one area (a damage
// rectangle or a band of it) of the target. Workers share the scene and the
// target read-only / row-disjoint and keep their own clip stack and scratch.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "weft/internal/raster/blur_box.h"
#include "weft/internal/raster/clip.h"
#include "weft/internal/raster/image.h"
#include "weft/internal/raster/paint.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

class Worker {
 public:
  // Draws ops [from, to) of `s` into `area` of `target`; clears the area to
  // the scene's clear colour first when `clear`. The clips pushed by ops
  // before `from` apply (so a list can be drawn in parts). `bounds` are the per-op
  // device bounds (ops missing the area are skipped); `blurred` holds the
  // pre-blurred image of each blurred image op (or null); `occluders` the
  // later opaque fills that hide parts of each op (see Occluders).
  void Render(const Image& target, const scene::Scene& s, std::span<const scene::IRect> bounds,
              std::span<const std::shared_ptr<scene::Image>> blurred, const scene::IRect& area,
              size_t from, size_t to, bool clear,
              std::span<const std::array<int32_t, 2>> occluders = {});

  // What effects that read their backdrop see (owned by the caller; null:
  // transparent). Set before rendering an effect op.
  void SetBackdrop(const scene::BackdropPixels* b) { backdrop_ = b; }

 private:
  void fill(const scene::Op& op);
  void shadow(const scene::Op& op);
  void glyphs(const scene::Op& op);
  void image(const scene::Op& op, const scene::Image& img, const scene::Rect& src);
  void hole(const scene::Op& op);
  void effect(const scene::Op& op);

  // Calls fn(pixel, device, p, coverage) for every pixel of the op's
  // (transformed) shape that its shape, the clips and `opacity` leave
  // visible: `pixel` is its four bytes, `device` its centre on the target and
  // `p` that centre in the op's own space.
  template <typename F>
  void eachCoveredPixel(const scene::Op& op, float opacity, F&& fn);
  // Rows [y0, y1) and columns [x0, x1) of the area ∩ clip box ∩ the box.
  bool span(const scene::IRect& box, scene::IRect& out) const;
  // The columns [o0, o1) of row y that a later opaque fill overwrites
  // completely (within the clips' solid range [c0, c1)); empty when none.
  void occluded(int y, int c0, int c1, int& o0, int& o1) const;

  const Image* target_ = nullptr;
  const scene::Scene* scene_ = nullptr;
  scene::IRect area_;
  ClipStack clips_;
  PaintSource paint_, paint2_;
  std::vector<float> profile_;           // shadow: horizontal profile per column
  std::optional<BlurredBox> profileOf_;  // ... of this box
  int profileX0_ = 0;                    // ... from this column
  std::vector<float> values_;            // shadow: one row's values per column
  // shadow: the edge runs a uniform row blended (their bytes before and
  // after), kept for the next row: a run with the same columns, the same
  // row weight and the same bytes before comes out the same.
  struct BlendedRun {
    int x0 = 0, n = 0;
    uint8_t before[256], after[256];
  };
  std::vector<BlendedRun> runsPrev_, runsCur_;
  int runsY_ = 0;
  float runsW_ = 0;
  Shape occ_[2];  // the current op's occluders
  int nocc_ = 0;
  const scene::BackdropPixels* backdrop_ = nullptr;
};

// The CPU implementation of an effect op, or null when it has none or its
// effect index is out of range.
scene::EffectPixelFn CPUEffect(const scene::Scene& s, const scene::Op& op);

// For each op, up to two later ops that are opaque, solid, untransformed
// fills in the same clip with nothing in between that reads or changes the
// clip (push, pop, effect): whatever the op draws inside their solid spans is
// overwritten, so it need not be drawn. -1 marks no occluder.
void Occluders(const scene::Scene& s, std::vector<std::array<int32_t, 2>>& out);

// Calls f(x0, x1) for the parts of [a, b) outside [o0, o1).
template <typename F>
void ForUncovered(int a, int b, int o0, int o1, F&& f) {
  if (o1 <= o0 || o1 <= a || o0 >= b) {
    if (b > a) f(a, b);
    return;
  }
  if (o0 > a) f(a, o0);
  if (o1 < b) f(o1, b);
}

// Coverage of one pixel of a dashed border: see Worker::fill.
float DashFactor(const Shape& outer, const std::array<float, 4>& border, float px, float py);

}  // namespace weft::raster
