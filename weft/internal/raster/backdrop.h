// Reduced, blurred copies of drawn pixels: what blurred images and effects
// that read their backdrop sample instead of the full-resolution pixels.
#pragma once

#include <vector>

#include "weft/internal/raster/image.h"
#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// Reads `box` of `src` (B, G, R, A), averages blocks of bd.Down × bd.Down
// pixels (quantised to bytes; the last block of a row or column may be
// partial), blurs the result separably (horizontal, then vertical) with the
// weights BlurWeight(i, bd.Sigma) for i = 0..bd.Radius normalised to sum 1,
// quantising again, and stores it in `out` as R, G, B, A with Area = box.
void BlurDown(const Image& src, const scene::IRect& box, const scene::Backdrop& bd,
              scene::BackdropPixels& out);

// The blur's weights for taps 0..bd.Radius (at least tap 0): BlurWeight(k,
// bd.Sigma), normalised so that w0 + 2 (w1 + … + wr) = 1.
std::vector<float> BlurWeights(const scene::Backdrop& bd);

}  // namespace weft::raster
