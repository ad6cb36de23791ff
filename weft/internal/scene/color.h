// Colour-space conversions shared by the renderers: the sRGB transfer
// function and Oklab, used for perceptual gradient interpolation.
#pragma once

#include <array>

namespace weft::scene {

struct Color;

struct Lab {
  float L = 0, a = 0, b = 0;
};

// The sRGB transfer function and its inverse on 0..1 values.
float SRGBToLinear(float x);
float LinearToSRGB(float x);

// sRGB channels in 0..1 → Oklab, and back (the result is not clamped).
Lab OklabFromSRGB(float r, float g, float b);
std::array<float, 3> SRGBFromOklab(const Lab& lab);

// The Oklab value of a colour (alpha ignored).
Lab Oklab(const Color& c);

}  // namespace weft::scene
