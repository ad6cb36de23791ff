// Colour glyphs (emoji) come from the engine as layers: coverage masks each
// filled with a palette colour or with the text colour. They are composited
// here into one premultiplied RGBA image; the text colour is part of the
// glyph's cache key, so layers drawn in it come out in that colour.
#pragma once

#include <cstdint>
#include <span>

#include "weft/internal/text/engine.h"

namespace weft::text {

struct ColorLayer {
  GlyphBitmap Coverage;              // one byte per pixel; Left/Top place it
  bool TextColor = false;            // filled with the text colour instead of R, G, B, A
  float R = 0, G = 0, B = 0, A = 1;  // straight alpha, 0..1
};

// Source-over of the layers in order; `textColor` is 0xRRGGBB.
GlyphBitmap CompositeColorLayers(std::span<const ColorLayer> layers, uint32_t textColor);

}  // namespace weft::text
