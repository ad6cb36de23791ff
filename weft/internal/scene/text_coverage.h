// Glyph blending corrections: contrast enhancement and gamma correction of
// coverage so that text keeps its weight on light and dark backgrounds.
#pragma once

#include <array>

namespace weft::scene {

// The four gamma ratios for a display gamma (1.0 .. 2.2 in steps of 0.1).
std::array<float, 4> GammaRatios(float gamma);

// Corrects coverage `a` for text of colour (r, g, b) in 0..1 (straight).
// `lightOnDark` is 0.5 for thin glyphs, else 0.
float TextCoverage(float a, float lightOnDark, float contrast, float r, float g, float b,
                   const std::array<float, 4>& ratios);

// The same per sub-pixel: each channel's coverage with its own colour value.
std::array<float, 3> SubpixelCoverage(const std::array<float, 3>& a, float lightOnDark,
                                      float contrast, float r, float g, float b,
                                      const std::array<float, 4>& ratios);

}  // namespace weft::scene
