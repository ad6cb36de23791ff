// Paint evaluation: the colour of an op's paint at a point, premultiplied.
#pragma once

#include <array>
#include <span>

#include "weft/internal/color/space.h"
#include "weft/internal/raster/blend.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// A straight sRGB colour premultiplied and scaled by an opacity.
RGBAf Premultiply(const scene::Color& c, float opacity = 1);

// The per-pixel source of an op's paint (solid, gradients, stripes): what
// the band workers sample while they cover a shape.
class PaintSource {
 public:
  // Sets up the paint of `op` (kind, colours, stops) scaled by `opacity`.
  // `origin` is the rectangle origin stripes are measured from.
  void Setup(const scene::Scene& s, const scene::Op& op, float opacity);

  bool Solid() const { return kind_ == scene::kSolid; }
  // True when every colour the paint can produce is fully transparent.
  bool Invisible() const { return invisible_; }
  const RGBAf& First() const { return c1_; }

  RGBAf At(float px, float py) const;
  // The paint at the centres of n pixels of row py starting at column x0.
  void Span(int x0, float py, int n, RGBAf* out) const;
  // True when Span's colours are all opaque (both colours of a two-colour
  // linear gradient are): they replace the pixels under them.
  bool OpaqueLinear() const { return kind_ == scene::kLinear && c1_.a >= 1 && c2_.a >= 1; }
  // Writes an opaque two-colour linear gradient's n pixels (B, G, R, A).
  void StoreOpaqueLinear(int x0, float py, int n, uint8_t* d) const;
  // True when StoreOpaqueLinear writes the same pixels in every row (the
  // gradient's points lie on one row: t does not depend on y).
  bool SameEveryRow() const { return g_[1] == g_[3]; }

 private:
  struct StopF {
    RGBAf c;
    color::Oklab lab;  // premultiplied Oklab
    float at = 0;
  };
  RGBAf lookup(float t) const;
  RGBAf mixOklab(const color::Oklab& a, float aa, const color::Oklab& b, float ba, float k) const;

  uint8_t kind_ = scene::kSolid;
  bool oklab_ = false;
  bool invisible_ = false;
  RGBAf c1_, c2_;
  color::Oklab l1_, l2_;  // premultiplied Oklab of c1_, c2_
  std::array<float, 4> g_{};
  float ox_ = 0, oy_ = 0;
  std::array<StopF, scene::kMaxStops> stops_{};
  int nstops_ = 0;
};

}  // namespace weft::raster
