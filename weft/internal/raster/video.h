// Sampling of video frames kept in their decoder's YUV layout.
#pragma once

#include "weft/internal/raster/blend.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// True when the frame's planes hold what its format and size announce.
bool VideoUsable(const scene::VideoFrame& f);

// Converts one Y, Cb, Cr sample (bytes) with the frame's matrix and range
// to opaque RGB in 0..1.
RGBAf YUVToRGB(const scene::VideoFrame& f, float y, float cb, float cr);

// The frame's colour at (u, v) in frame pixels: bilinear between the four
// neighbours of (u − 0.5, v − 0.5), indices clamped to `src` and the frame;
// with `nearest`, the pixel containing (u, v). Chroma samples sit at the
// centre of each 2 × 2 block of luma samples. `f` must be VideoUsable.
RGBAf SampleVideo(const scene::VideoFrame& f, const scene::Rect& src, float u, float v,
                  bool nearest);

}  // namespace weft::raster
