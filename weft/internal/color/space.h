// Colour spaces: the sRGB transfer function, Oklab and mapping into the sRGB
// gamut through Oklch. The one implementation the toolkit's colours, the
// renderers' perceptual gradients and animations use. Pure functions on
// floats; components are encoded sRGB unless a name says linear.
#pragma once

#include <cstdint>

namespace weft::color {

// The sRGB transfer function and its inverse, odd-extended so that values
// outside 0..1 (extended-range colours) keep their sign.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

struct Oklab {
  float L = 0, a = 0, b = 0;
};

// Encoded sRGB components to Oklab and back (the result is not clamped).
Oklab srgbToOklab(float r, float g, float b);
void oklabToSrgb(Oklab lab, float& r, float& g, float& b);
// The Oklab value of 8-bit encoded channels.
Oklab oklabFromBytes(uint8_t r, uint8_t g, uint8_t b);
// Linear interpolation from p toward q by t (not clamped).
Oklab mix(Oklab p, Oklab q, float t);

// Whether encoded components lie in sRGB, with a tolerance of 1/512.
bool inGamut(float r, float g, float b);
// Maps an out-of-gamut colour into sRGB by reducing Oklch chroma at constant
// lightness and hue (binary search on the chroma scale).
void mapIntoGamut(float& r, float& g, float& b);

}  // namespace weft::color
