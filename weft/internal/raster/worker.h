// One worker's renderer: draws the ops of a scene into one area (a damage
// rectangle or a band of it) of the target. Workers share the scene and the
// target read-only / row-disjoint and keep their own clip stack and scratch.
#pragma once

#include <span>
#include <vector>

#include "weft/internal/raster/clip.h"
#include "weft/internal/raster/image.h"
#include "weft/internal/raster/paint.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

class Worker {
 public:
  // Draws ops [from, to) of `s` into `area` of `target`; clears the area to
  // the scene's clear colour first when `clear`. `bounds` are the per-op
  // device bounds (ops missing the area are skipped); `blurred` holds the
  // pre-blurred image of each blurred image op (or null).
  void Render(const Image& target, const scene::Scene& s, std::span<const scene::IRect> bounds,
              std::span<const std::shared_ptr<scene::Image>> blurred, const scene::IRect& area,
              size_t from, size_t to, bool clear);

 private:
  void fill(const scene::Op& op);
  void shadow(const scene::Op& op);
  void glyphs(const scene::Op& op);
  void image(const scene::Op& op, const scene::Image& img, const scene::Rect& src);
  void hole(const scene::Op& op);

  // Rows [y0, y1) and columns [x0, x1) of the area ∩ clip box ∩ the box.
  bool span(const scene::IRect& box, scene::IRect& out) const;

  const Image* target_ = nullptr;
  const scene::Scene* scene_ = nullptr;
  scene::IRect area_;
  ClipStack clips_;
  Painter paint_, paint2_;
  std::vector<float> profile_;  // shadow: horizontal profile per column
};

// Coverage of one pixel of a dashed border: see Worker::fill.
float DashFactor(const Shape& outer, const std::array<float, 4>& border, float px, float py);

}  // namespace weft::raster
