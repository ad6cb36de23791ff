// Draws a scene's shapes with cairo, for benchmarks that compare the CPU
// rasteriser (or a whole frame) with cairo on the same picture: fills with
// solid, linear, radial and (approximated) conic paints and borders, clips,
// images, coverage-mask glyphs and shadows.
//
// cairo has no blur, so shadows are drawn the way cairo programs usually fake
// them: a few stacked translucent rounded rectangles. That is cheaper than a
// real blur, so the comparison favours cairo. Conic paints, which cairo lacks,
// are drawn with their first stop.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "weft/internal/scene/scene.h"

namespace bench {

class CairoScene {
 public:
  CairoScene() = default;
  ~CairoScene();
  CairoScene(const CairoScene&) = delete;
  CairoScene& operator=(const CairoScene&) = delete;

  // Clears to the scene's clear colour and draws its ops. Images and the
  // mask atlas are wrapped in cairo surfaces once and kept.
  void Draw(cairo_t* cr, const weft::scene::Scene& s);

 private:
  cairo_surface_t* image(const weft::scene::Image& img);
  cairo_surface_t* atlas(const weft::scene::Atlas& a);

  std::unordered_map<uint64_t, cairo_surface_t*> images_;
  cairo_surface_t* atlas_ = nullptr;
  const void* atlasPix_ = nullptr;
  std::unique_ptr<uint8_t[]> atlasCopy_;
};

}  // namespace bench
