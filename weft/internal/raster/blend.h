// Source-over blending of premultiplied colour into B, G, R, A pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace weft::raster {

// A premultiplied colour with channels in 0..1.
struct RGBAf {
  float r = 0, g = 0, b = 0, a = 0;
  RGBAf operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
  RGBAf operator+(const RGBAf& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

inline uint8_t toByte(float x) {
  // round half up, clamped
  float v = x * 255.f + 0.5f;
  if (!(v > 0)) return 0;
  if (v >= 255.f) return 255;
  return uint8_t(v);
}

// dst' = dst × (1 − sa·c) + s·c for source s and coverage c.
inline void blendPixel(uint8_t* d, const RGBAf& s, float c) {
  const float k = s.a * c;
  if (!(k > 0)) return;
  const float inv = (1.f - k) * (1.f / 255.f);
  d[0] = toByte(d[0] * inv + s.b * c);
  d[1] = toByte(d[1] * inv + s.g * c);
  d[2] = toByte(d[2] * inv + s.r * c);
  d[3] = toByte(d[3] * inv + s.a * c);
}

// A premultiplied colour as bytes in pixel order (B, G, R, A).
struct Pixel {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  static Pixel From(const RGBAf& c) { return {toByte(c.b), toByte(c.g), toByte(c.r), toByte(c.a)}; }
};

// Blends `n` fully covered pixels. Opaque sources are block-copied (the first
// pixel, then doubling the copied run); translucent ones use integer
// arithmetic with a rounding division by 255.
inline void blendSpan(uint8_t* d, int n, Pixel s) {
  if (n <= 0) return;
  if (s.a == 255) {
    std::memcpy(d, &s, 4);
    size_t done = 4, total = size_t(n) * 4;
    while (done < total) {
      const size_t step = std::min(done, total - done);
      std::memcpy(d + done, d, step);
      done += step;
    }
    return;
  }
  if (s.a == 0 && s.r == 0 && s.g == 0 && s.b == 0) return;
  const uint32_t ia = 255u - s.a;
  const uint8_t src[4] = {s.b, s.g, s.r, s.a};
  for (int i = 0; i < n; i++, d += 4) {
    for (int c = 0; c < 4; c++) {
      uint32_t t = d[c] * ia;
      t = ((t + ((t + 128) >> 8) + 128) >> 8) + src[c];
      d[c] = uint8_t(std::min<uint32_t>(t, 255));
    }
  }
}

}  // namespace weft::raster
