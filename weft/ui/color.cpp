#include "weft/ui/color.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "weft/ui/quote.h"

namespace weft::ui {
namespace {

constexpr float kWideUnit = 8192.0f;

uint8_t toByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

float toLinear(float c) {
  float a = std::fabs(c);
  float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return std::copysign(l, c);
}

float toEncoded(float l) {
  float a = std::fabs(l);
  float c = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
  return std::copysign(c, l);
}

bool inGamut(float r, float g, float b) {
  constexpr float eps = 1.0f / 512.0f;
  return r >= -eps && r <= 1 + eps && g >= -eps && g <= 1 + eps && b >= -eps && b <= 1 + eps;
}

// Maps an out-of-gamut colour into sRGB by reducing Oklch chroma at constant
// lightness and hue (binary search on the chroma scale).
void gamutMap(float& r, float& g, float& b) {
  Oklab lab = srgbToOklab(r, g, b);
  lab.L = std::clamp(lab.L, 0.0f, 1.0f);
  if (lab.L <= 0.0f || lab.L >= 1.0f) {
    r = g = b = lab.L;
    return;
  }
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
  oklabToSrgb(Oklab{lab.L, lab.a * lo, lab.b * lo}, r, g, b);
}

}  // namespace

Color Color::Alpha(float f) const {
  Color c = *this;
  float p = (static_cast<float>(A) / 255.0f) * f;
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
    return static_cast<uint8_t>(static_cast<float>(a) * (1 - t) + static_cast<float>(b) * t + 0.5f);
  };
  uint8_t alpha = lerp(A, o.A);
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
  if (s.size() > 1 && s[0] == '#') s.remove_prefix(1);
  if (s.size() > 8) return fail();
  int d[8];
  for (size_t i = 0; i < s.size(); ++i) {
    d[i] = hexDigit(s[i]);
    if (d[i] < 0) return fail();
  }
  auto pair = [](int hi, int lo) { return static_cast<uint8_t>(hi * 16 + lo); };
  switch (s.size()) {
    case 3:
      return Color{pair(d[0], d[0]), pair(d[1], d[1]), pair(d[2], d[2]), 255};
    case 4:
      return Color{pair(d[0], d[0]), pair(d[1], d[1]), pair(d[2], d[2]), pair(d[3], d[3])};
    case 6:
      return Color{pair(d[0], d[1]), pair(d[2], d[3]), pair(d[4], d[5]), 255};
    case 8:
      return Color{pair(d[0], d[1]), pair(d[2], d[3]), pair(d[4], d[5]), pair(d[6], d[7])};
    default:
      return fail();
  }
}

Color Hex(std::string_view text) {
  auto c = parseHex(text);
  if (!c) base::Panic(c.error().Message());
  return *c;
}

Color fromWide(float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return Color{0, 0, 0, 255};
  auto fixed = [](float v) {
    float q = std::round(v * kWideUnit);
    return static_cast<int16_t>(std::clamp(q, -32768.0f, 32767.0f));
  };
  int16_t xr = fixed(r), xg = fixed(g), xb = fixed(b);
  float rr = xr / kWideUnit, gg = xg / kWideUnit, bb = xb / kWideUnit;
  if (inGamut(rr, gg, bb)) return Color{toByte(rr), toByte(gg), toByte(bb), 255};
  float mr = rr, mg = gg, mb = bb;
  gamutMap(mr, mg, mb);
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

Oklab srgbToOklab(float r, float g, float b) {
  float lr = toLinear(r), lg = toLinear(g), lb = toLinear(b);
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
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  r = toEncoded(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s);
  g = toEncoded(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s);
  b = toEncoded(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s);
}

Color MixOklab(Color from, Color to, float t) {
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  float a0 = from.A / 255.0f, a1 = to.A / 255.0f;
  float a = a0 + (a1 - a0) * t;
  if (a <= 0) return Transparent;
  float w = t * a1 / a;
  float r, g, b;
  toWide(from, r, g, b);
  Oklab p = srgbToOklab(r, g, b);
  toWide(to, r, g, b);
  Oklab q = srgbToOklab(r, g, b);
  oklabToSrgb(Oklab{p.L + (q.L - p.L) * w, p.a + (q.a - p.a) * w, p.b + (q.b - p.b) * w}, r, g, b);
  Color c = fromWide(r, g, b);
  c.A = a >= 1 ? 255 : static_cast<uint8_t>(std::lround(255.0f * a));
  return c;
}

int luminance(Color c) {
  return static_cast<int>(std::lround(0.2126 * c.R + 0.7152 * c.G + 0.0722 * c.B));
}

}  // namespace weft::ui
