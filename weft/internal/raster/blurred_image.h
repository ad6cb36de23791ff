// Blurred images (image ops with Blur > 0) are not blurred while drawing.
// Once per frame the visible part of the picture is drawn unblurred at
// device resolution, reduced by averaging f × f blocks and blurred
// separably (BlurDown with the factor and radius BackdropOf gives for the
// blur), and that reduced picture is then drawn, unblurred and scaled back
// by f, over the op's device box. Every renderer draws blurred images
// through these two functions, so they agree on the pixels.
//
// Threads: pure functions; the source image is only read.
#pragma once

#include <cstdint>
#include <memory>

#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// Whether `op` is drawn through a pre-blurred picture: an image op with a
// picture and a blur.
bool IsBlurredImage(const scene::Op& op);

// The device box the pre-blurred picture of `op` covers on a w × h target:
// the op's transformed bounds rounded out and cut to the target.
scene::IRect BlurredImageBox(int64_t w, int64_t h, const scene::Op& op);

// The pre-blurred picture of blurred image op `op` on a w × h target
// (premultiplied R, G, B, A, reduced by the blur's factor; id and version
// are left 0 for the caller), or null when the op shows nothing there.
std::shared_ptr<scene::Image> BlurImage(int64_t w, int64_t h, const scene::Op& op);

// The plain image op that draws `picture` (BlurImage's answer for `op` on
// the same target): untransformed over the device box, with square corners,
// no blur, and the exact reduced size as its source (the last block of a
// row or column may be partial). Opacity, tint and sampling stay the op's.
scene::Op BlurredImageOp(int64_t w, int64_t h, const scene::Op& op,
                         std::shared_ptr<scene::Image> picture);

}  // namespace weft::raster
