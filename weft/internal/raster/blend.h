// Source-over blending of premultiplied colour into B, G, R, A pixels.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "weft/internal/raster/simd.h"

namespace weft::raster {

static_assert(std::endian::native == std::endian::little, "pixels are handled as B, G, R, A words");

// A premultiplied colour with channels in 0..1.
struct RGBAf {
  float r = 0, g = 0, b = 0, a = 0;
  RGBAf operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
  RGBAf operator+(const RGBAf& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

inline uint8_t toByte(float x) {
  // Round half up, clamped (min/max without branches; NaN becomes 0).
  const float v = std::min(std::max(x * 255.f + 0.5f, 0.f), 255.f);
  return uint8_t(int(v));
}

// dst' = dst × (1 − sa·c) + s·c for source s and coverage c.
inline void blendPixel(uint8_t* d, const RGBAf& s, float c) {
  const float k = s.a * c;
  if (!(k > 0)) return;
#ifdef WEFT_RASTER_SSE2
  float inv = (1.f - k) * (1.f / 255.f);
  if (k >= 1.f && c >= 1.f) {
    // An opaque source replaces the pixel: dst × 0 + s × 1.
    inv = 0, c = 1;
  }
  // The same operations on the four channels at once, in the same order
  // (without fused multiply-adds), so the bytes match the scalar form.
  int32_t px;
  std::memcpy(&px, d, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i di = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), zero);
  const __m128 src = _mm_mul_ps(_mm_setr_ps(s.b, s.g, s.r, s.a), _mm_set1_ps(c));
  __m128 x = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(di), _mm_set1_ps(inv)), src);
  x = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.f)), _mm_set1_ps(0.5f));
  // max before min, the zero second: NaN becomes 0 as in toByte.
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.f));
  __m128i b = _mm_cvttps_epi32(x);
  b = _mm_packs_epi32(b, b);
  b = _mm_packus_epi16(b, b);
  px = _mm_cvtsi128_si32(b);
  std::memcpy(d, &px, 4);
#else
  if (k >= 1.f && c >= 1.f) {
    // An opaque source replaces the pixel: dst × 0 + s.
    d[0] = toByte(s.b), d[1] = toByte(s.g), d[2] = toByte(s.r), d[3] = toByte(s.a);
    return;
  }
  const float inv = (1.f - k) * (1.f / 255.f);
  d[0] = toByte(d[0] * inv + s.b * c);
  d[1] = toByte(d[1] * inv + s.g * c);
  d[2] = toByte(d[2] * inv + s.r * c);
  d[3] = toByte(d[3] * inv + s.a * c);
#endif
}

// blendPixel(d + 4i, s, c[i]) for the `n` pixels from d: one colour at
// varying coverages (the edge pixels of a row). The same bytes as one call
// per pixel.
inline void blendRow(uint8_t* d, const RGBAf& s, const float* c, int n) {
  int i = 0;
#ifdef WEFT_RASTER_SSE2
  // Four pixels (one 32-bit lane each) per step, one channel at a time.
  const __m128 sb = _mm_set1_ps(s.b), sg = _mm_set1_ps(s.g), sr = _mm_set1_ps(s.r);
  const __m128 sa = _mm_set1_ps(s.a), one = _mm_set1_ps(1.f), zero = _mm_setzero_ps();
  const __m128 k255 = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
  const __m128 inv255 = _mm_set1_ps(1.f / 255.f);
  const __m128i byte = _mm_set1_epi32(0xFF);
  for (; i + 4 <= n; i += 4, d += 16) {
    __m128 cov = _mm_loadu_ps(c + i);
    const __m128 k = _mm_mul_ps(sa, cov);
    const __m128i drawn = _mm_castps_si128(_mm_cmpgt_ps(k, zero));
    if (_mm_movemask_epi8(drawn) == 0) continue;
    __m128 inv = _mm_mul_ps(_mm_sub_ps(one, k), inv255);
    // An opaque source at full coverage replaces the pixel: dst × 0 + s × 1.
    const __m128 replace = _mm_and_ps(_mm_cmpge_ps(k, one), _mm_cmpge_ps(cov, one));
    inv = _mm_andnot_ps(replace, inv);
    cov = _mm_or_ps(_mm_andnot_ps(replace, cov), _mm_and_ps(replace, one));
    // One channel of the four pixels per register.
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    auto channel = [&](__m128i bytes, __m128 src) {
      __m128 x = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(bytes), inv), _mm_mul_ps(src, cov));
      x = _mm_add_ps(_mm_mul_ps(x, k255), half);
      x = _mm_min_ps(_mm_max_ps(x, zero), k255);
      return _mm_cvttps_epi32(x);
    };
    const __m128i b = channel(_mm_and_si128(old, byte), sb);
    const __m128i g = channel(_mm_and_si128(_mm_srli_epi32(old, 8), byte), sg);
    const __m128i r = channel(_mm_and_si128(_mm_srli_epi32(old, 16), byte), sr);
    const __m128i a = channel(_mm_srli_epi32(old, 24), sa);
    const __m128i packed = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                        _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
    // Pixels with nothing to draw keep their bytes.
    const __m128i res = _mm_or_si128(_mm_and_si128(drawn, packed), _mm_andnot_si128(drawn, old));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), res);
  }
#endif
  for (; i < n; i++, d += 4) blendPixel(d, s, c[i]);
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
  // Two channels per 32-bit lane pair: (B, R) and (G, A) in 16-bit lanes,
  // computing t = dst × (255 − sa), ((t + ((t + 128) >> 8) + 128) >> 8) + src
  // per channel exactly, clamped to 255.
  const uint32_t ia = 255u - s.a;
  const uint32_t srb = uint32_t(s.b) | (uint32_t(s.r) << 16);
  const uint32_t sga = uint32_t(s.g) | (uint32_t(s.a) << 16);
  auto lane = [ia](uint32_t v, uint32_t src) {
    uint32_t t = v * ia;
    t = (t + (((t + 0x00800080u) >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8;
    t = (t & 0x00FF00FFu) + src;
    const uint32_t over = t & 0x01000100u;  // a lane reached 256
    return (t | (over - (over >> 8))) & 0x00FF00FFu;
  };
  int i = 0;
#ifdef WEFT_RASTER_SSE2
  // The same integer steps on four pixels (16-bit lanes; t + (t + 128) / 256
  // + 128 stays below 65536), the clamp by a saturating add.
  {
    uint32_t sp;
    std::memcpy(&sp, &s, 4);
    const __m128i src = _mm_set1_epi32(int32_t(sp)), zero = _mm_setzero_si128();
    const __m128i inv = _mm_set1_epi16(int16_t(ia)), k128 = _mm_set1_epi16(128);
    auto half = [&](__m128i v) {
      __m128i t = _mm_mullo_epi16(v, inv);
      t = _mm_add_epi16(t, _mm_srli_epi16(_mm_add_epi16(t, k128), 8));
      return _mm_srli_epi16(_mm_add_epi16(t, k128), 8);
    };
    for (; i + 4 <= n; i += 4, d += 16) {
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      const __m128i t =
          _mm_packus_epi16(half(_mm_unpacklo_epi8(old, zero)), half(_mm_unpackhi_epi8(old, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_adds_epu8(t, src));
    }
  }
#endif
  for (; i < n; i++, d += 4) {
    uint32_t px;
    std::memcpy(&px, d, 4);  // bytes B, G, R, A on a little-endian machine
    const uint32_t rb = lane(px & 0x00FF00FFu, srb);
    const uint32_t ga = lane((px >> 8) & 0x00FF00FFu, sga);
    px = rb | (ga << 8);
    std::memcpy(d, &px, 4);
  }
}

}  // namespace weft::raster
