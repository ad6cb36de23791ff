/*
 * Converts colours between sRGB and Oklab. Each channel is decoded from the sRGB curve to linear
 * light, then mixed by fixed matrices and cube roots into L, a and b. The reverse path cubes and
 * unmixes the values, then re-encodes them.
 */
#include "weft/internal/scene/color.h"

#include <cmath>

#include "weft/internal/scene/scene.h"

namespace weft::scene {

float SRGBToLinear(float x) {
  // The curve has a linear segment below the threshold and a power curve above it. Nothing clamps
  // the input, so negative values stay on the linear branch.
  if (x <= 0.04045f) return x / 12.92f;
  return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSRGB(float x) {
  if (x <= 0.0031308f) return x * 12.92f;
  return 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
}

Lab OklabFromSRGB(float r, float g, float b) {
  // Oklab mixes linear light, so the gamma-encoded channels are decoded first; the comma
  // expressions just reassign all three.
  r = SRGBToLinear(r), g = SRGBToLinear(g), b = SRGBToLinear(b);
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  l = std::cbrt(l), m = std::cbrt(m), s = std::cbrt(s);
  return Lab{0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
             1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
             0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

std::array<float, 3> SRGBFromOklab(const Lab& c) {
  float l = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
  float m = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
  float s = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
  // Cubing undoes the cube roots of the forward path; out-of-gamut colours can give negative or
  // above-one linear values here.
  l = l * l * l, m = m * m * m, s = s * s * s;
  float r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
  float g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
  float b = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
  return {LinearToSRGB(r), LinearToSRGB(g), LinearToSRGB(b)};
}

// Byte channels 0..255 are scaled to 0..1 before conversion.
Lab Oklab(const Color& c) { return OklabFromSRGB(c.R / 255.f, c.G / 255.f, c.B / 255.f); }

}  // namespace weft::scene
