// Small scene builders shared by the rasteriser's tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "weft/internal/scene/scene.h"

namespace weft::raster::testing {

// An empty scene of w × h pixels cleared to `clear`.
inline scene::Scene blank(int w, int h, scene::Color clear = {}) {
  scene::Scene s;
  s.Width = w, s.Height = h;
  s.Clear = clear;
  return s;
}

// A solid fill of `r`, with rounded corners when `radii` is set.
inline scene::Op fillOp(scene::Rect r, scene::Color c, std::array<float, 4> radii = {}) {
  scene::Op op;
  op.Rect = r;
  op.Color = c;
  op.Radii = radii;
  return op;
}

// An op drawing effect `fx` in `r` with `uniforms` (appended to the scene's
// words) and `blur`; its effect record is appended to `s`.
inline scene::Op effectOp(scene::Scene& s, const scene::Effect* fx, scene::Rect r,
                          std::vector<uint32_t> uniforms = {}, float blur = 0) {
  scene::EffectOp e;
  e.Effect = fx;
  e.Blur = blur;
  e.Uniforms = {uint32_t(s.Words.size()), uint32_t(s.Words.size() + uniforms.size())};
  s.Words.insert(s.Words.end(), uniforms.begin(), uniforms.end());
  scene::Op op;
  op.Kind = scene::kEffect;
  op.Rect = r;
  op.Start = uint32_t(s.Effects.size());
  s.Effects.push_back(e);
  return op;
}

}  // namespace weft::raster::testing
