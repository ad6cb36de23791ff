/*
 * Implements the sRGB transfer function and the conversions between encoded sRGB and Oklab, which
 * mapIntoGamut combines into chroma reduction at fixed lightness and hue. Each conversion goes
 * through linear light: sRGB is linearised first and re-encoded last. Out-of-range components are
 * carried through with their signs rather than clamped, so callers decide when to clamp or map.
 */
#include "weft/internal/color/space.h"

#include <algorithm>
#include <cmath>

namespace weft::color {

float srgbToLinear(float c) {
  float a = std::fabs(c);
  // Below 0.04045 the curve is linear; above it the power segment applies, e.g. 0.5 → ((0.5 +
  // 0.055) / 1.055)^2.4 ≈ 0.214. Working on the magnitude and restoring the sign with copysign
  // keeps negative inputs meaningful.
  float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return std::copysign(l, c);
}

float linearToSrgb(float l) {
  float a = std::fabs(l);
  float c = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
  return std::copysign(c, l);
}

Oklab srgbToOklab(float r, float g, float b) {
  float lr = srgbToLinear(r), lg = srgbToLinear(g), lb = srgbToLinear(b);
  // Linear sRGB goes through the Oklab forward matrix, then cube roots, then the second matrix
  // that yields L, a and b.
  float l = 0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb;
  float m = 0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb;
  float s = 0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb;
  l = std::cbrt(l);
  m = std::cbrt(m);
  s = std::cbrt(s);
  return Oklab{0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
               1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
               0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

void oklabToSrgb(Oklab lab, float& r, float& g, float& b) {
  float l = lab.L + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
  float m = lab.L - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
  float s = lab.L - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
  // Cubing undoes the cube roots of srgbToOklab before the inverse matrix returns to linear sRGB.
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  r = linearToSrgb(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s);
  g = linearToSrgb(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s);
  b = linearToSrgb(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s);
}

Oklab oklabFromBytes(uint8_t r, uint8_t g, uint8_t b) {
  return srgbToOklab(r / 255.f, g / 255.f, b / 255.f);
}

Oklab mix(Oklab p, Oklab q, float t) {
  return Oklab{p.L + (q.L - p.L) * t, p.a + (q.a - p.a) * t, p.b + (q.b - p.b) * t};
}

bool inGamut(float r, float g, float b) {
  // The tolerance absorbs the float error of an Oklab round trip, so a colour that was in gamut
  // still tests as in gamut afterwards.
  constexpr float eps = 1.0f / 512.0f;
  return r >= -eps && r <= 1 + eps && g >= -eps && g <= 1 + eps && b >= -eps && b <= 1 + eps;
}

void mapIntoGamut(float& r, float& g, float& b) {
  Oklab lab = srgbToOklab(r, g, b);
  lab.L = std::clamp(lab.L, 0.0f, 1.0f);
  // At lightness 0 or 1, no chromatic colour exists inside sRGB, so the result is black or white
  // directly.
  if (lab.L <= 0.0f || lab.L >= 1.0f) {
    r = g = b = lab.L;
    return;
  }
  // Binary search on the chroma scale: lo stays a scale known to be in gamut (0 is a grey, inside
  // for L within 0..1), and hi starts at the full chroma. 24 halvings narrow the gap to 2^-24.
  float lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    float mid = (lo + hi) / 2;
    float rr, gg, bb;
    oklabToSrgb(Oklab{lab.L, lab.a * mid, lab.b * mid}, rr, gg, bb);
    if (inGamut(rr, gg, bb)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // The result uses lo, the largest scale found in gamut, so it passes inGamut even when the
  // search never moved lo above 0.
  oklabToSrgb(Oklab{lab.L, lab.a * lo, lab.b * lo}, r, g, b);
}

}  // namespace weft::color
