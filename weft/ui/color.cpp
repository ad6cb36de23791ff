/*
 * Does colour arithmetic on Color: 8-bit channels plus optional extended components in 1/8192
 * fixed point for values outside sRGB. fromWide quantises floats to int16 and keeps the extended
 * components only when the colour is out of gamut, with a gamut-mapped 8-bit fallback. toWide
 * reads them back. Mix lerps in encoded sRGB and goes through the extended form only when either
 * side is wide. MixOklab goes through Oklab with premultiplied weighting.
 */
#include "weft/ui/color.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "weft/internal/color/hex.h"
#include "weft/internal/color/space.h"
#include "weft/ui/quote.h"

namespace weft::ui {
namespace {

using color::Oklab;

// With 1/8192 units, int16 covers about −4.0 to +4.0.
constexpr float kWideUnit = 8192.0f;

uint8_t toByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  // For example, 0.5 × 255 = 127.5 rounds to 128.
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

Color Color::Alpha(float f) const {
  Color c = *this;
  float p = (static_cast<float>(A) / 255.0f) * f;
  // The negated test also catches NaN. Example: A = 128 and f = 0.5 give p ≈ 0.251 and A = 64.
  if (!(p > 0)) {
    c.A = 0;
  } else if (p >= 1) {
    c.A = 255;
  } else {
    c.A = static_cast<uint8_t>(std::lround(255.0f * p));
  }
  return c;
}

Color Color::Mix(float t, Color o) const {
  if (!(t > 0)) t = 0;  // NaN mixes nothing
  if (t > 1) t = 1;
  auto lerp = [t](uint8_t a, uint8_t b) {
    // Adding 0.5 before truncation rounds to nearest; 0 to 255 at t = 0.5 gives 128.
    return static_cast<uint8_t>(static_cast<float>(a) * (1 - t) + static_cast<float>(b) * t + 0.5f);
  };
  uint8_t alpha = lerp(A, o.A);
  // Alpha is always mixed as bytes; only the colour channels switch to the wide path.
  if (!Wide() && !o.Wide()) return Color{lerp(R, o.R), lerp(G, o.G), lerp(B, o.B), alpha};
  float r0, g0, b0, r1, g1, b1;
  toWide(*this, r0, g0, b0);
  toWide(o, r1, g1, b1);
  Color c = fromWide(r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t);
  c.A = alpha;
  return c;
}

base::Result<Color> parseHex(std::string_view text) {
  auto fail = [&] { return base::Fail("ui: invalid color " + quote(text)); };
  std::string_view s = base::TrimSpace(text);
  // Only one '#' is stripped, and a lone "#" is left in place.
  if (s.size() > 1 && s[0] == '#') s.remove_prefix(1);
  auto c = color::parseHexDigits(s);
  if (!c) return fail();
  return Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

Color Hex(std::string_view text) {
  auto c = parseHex(text);
  if (!c) base::Panic(c.error().Message());
  return *c;
}

Color fromWide(float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return Color{0, 0, 0, 255};
  auto fixed = [](float v) {
    // Example: 1.2 × 8192 = 9830.4 rounds to 9830; values beyond the int16 range clamp.
    float q = std::round(v * kWideUnit);
    return static_cast<int16_t>(std::clamp(q, -32768.0f, 32767.0f));
  };
  int16_t xr = fixed(r), xg = fixed(g), xb = fixed(b);
  float rr = xr / kWideUnit, gg = xg / kWideUnit, bb = xb / kWideUnit;
  // The gamut test runs on the quantised values, so an in-gamut result has zero extended
  // components and Wide() is false.
  if (color::inGamut(rr, gg, bb)) return Color{toByte(rr), toByte(gg), toByte(bb), 255};
  float mr = rr, mg = gg, mb = bb;
  color::mapIntoGamut(mr, mg, mb);
  // Alpha is fixed at 255 here; Mix and MixOklab overwrite it afterwards.
  return Color{toByte(mr), toByte(mg), toByte(mb), 255, xr, xg, xb};
}

void toWide(Color c, float& r, float& g, float& b) {
  if (c.Wide()) {
    r = c.XR / kWideUnit;
    g = c.XG / kWideUnit;
    b = c.XB / kWideUnit;
  } else {
    r = c.R / 255.0f;
    g = c.G / 255.0f;
    b = c.B / 255.0f;
  }
}

Color MixOklab(Color from, Color to, float t) {
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  float a0 = from.A / 255.0f, a1 = to.A / 255.0f;
  float a = a0 + (a1 - a0) * t;
  if (a <= 0) return Transparent;
  // The weight leans toward the more opaque end. From Transparent to red at t = 0.5: a = 0.5, w =
  // 0.5 × 1 / 0.5 = 1, so the result is pure red with alpha 128.
  float w = t * a1 / a;
  float r, g, b;
  toWide(from, r, g, b);
  Oklab p = color::srgbToOklab(r, g, b);
  toWide(to, r, g, b);
  Oklab q = color::srgbToOklab(r, g, b);
  color::oklabToSrgb(color::mix(p, q, w), r, g, b);
  Color c = fromWide(r, g, b);
  c.A = a >= 1 ? 255 : static_cast<uint8_t>(std::lround(255.0f * a));
  return c;
}

int luminance(Color c) {
  // Only the 8-bit channels count; extended components are ignored.
  return static_cast<int>(std::lround(0.2126 * c.R + 0.7152 * c.G + 0.0722 * c.B));
}

}  // namespace weft::ui
