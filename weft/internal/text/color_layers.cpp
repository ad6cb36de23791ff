/*
 * Composites colour-glyph layers into one premultiplied RGBA bitmap. A first pass takes the union
 * of the usable layers' rectangles, in y-down coordinates (each layer's rows span -Top to -Top +
 * H). A second pass blends each layer source-over, in order, into a float buffer of that size. The
 * buffer is then rounded to bytes. Layers with no size, or with fewer coverage bytes than W × H,
 * are skipped in both passes.
 */
#include "weft/internal/text/color_layers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace weft::text {

GlyphBitmap CompositeColorLayers(std::span<const ColorLayer> layers, uint32_t textColor) {
  GlyphBitmap out;
  // For a 4 × 4 square with Top 4 the union is y -4..0, so the result has H 4 and Top 4.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const ColorLayer& l : layers) {
    const GlyphBitmap& c = l.Coverage;
    if (c.W <= 0 || c.H <= 0 || c.Pix.size() < size_t(c.W) * c.H) continue;
    x0 = std::min(x0, c.Left);
    y0 = std::min(y0, -c.Top);
    x1 = std::max(x1, c.Left + c.W);
    y1 = std::max(y1, -c.Top + c.H);
  }
  // With no usable layer the result is a default bitmap: W 0 and Colored false.
  if (x0 >= x1 || y0 >= y1) return out;
  out.W = x1 - x0;
  out.H = y1 - y0;
  out.Left = x0;
  out.Top = -y0;
  out.Colored = true;
  // The text colour is 0xRRGGBB. 0x2080FF gives 0x20/255, 0x80/255 and 0xFF/255.
  const float tr = ((textColor >> 16) & 0xFF) / 255.0f, tg = ((textColor >> 8) & 0xFF) / 255.0f,
              tb = (textColor & 0xFF) / 255.0f;
  // Premultiplied floats, layer over layer.
  std::vector<float> px(size_t(out.W) * out.H * 4, 0);
  for (const ColorLayer& l : layers) {
    const GlyphBitmap& c = l.Coverage;
    if (c.W <= 0 || c.H <= 0 || c.Pix.size() < size_t(c.W) * c.H) continue;
    // Layers in the text colour are opaque in that colour, so only their coverage scales them.
    const float r = l.TextColor ? tr : l.R, g = l.TextColor ? tg : l.G, b = l.TextColor ? tb : l.B,
                a = l.TextColor ? 1 : l.A;
    for (int y = 0; y < c.H; ++y) {
      for (int x = 0; x < c.W; ++x) {
        // k is the source alpha: coverage times layer alpha. 128/255 × 0.5 ≈ 0.251, which stores
        // as 64.
        const float k = c.Pix[size_t(y) * c.W + x] / 255.0f * a;
        if (k <= 0) continue;
        // A layer's row y lands at union row y - Top - y0, and column x at x + Left - x0.
        float* p = &px[(size_t(y - c.Top - y0) * out.W + (x + c.Left - x0)) * 4];
        // Premultiplied source-over: dst = src × k + dst × (1 - k). Red at k ≈ 0.502 over opaque
        // green gives red 128, green 127 and alpha 255.
        p[0] = r * k + p[0] * (1 - k);
        p[1] = g * k + p[1] * (1 - k);
        p[2] = b * k + p[2] * (1 - k);
        p[3] = k + p[3] * (1 - k);
      }
    }
  }
  out.Pix.resize(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    // Values are clamped to 0..1 before rounding, so the bytes stay within 0..255.
    out.Pix[i] = static_cast<uint8_t>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255));
  }
  return out;
}

}  // namespace weft::text
