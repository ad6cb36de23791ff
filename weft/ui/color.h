// Colours: 8-bit sRGB with straight alpha, optionally carrying extended-range
// components for colours outside sRGB. The colour-space work behind them
// (hex digits, transfer function, Oklab, gamut mapping) is the colour module's
// (weft/internal/color).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace weft::ui {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  // Extended components in units of 1/8192 (13 fractional bits). All three 0
  // means the colour is exactly its 8-bit channels.
  int16_t XR = 0, XG = 0, XB = 0;

  bool Wide() const { return XR != 0 || XG != 0 || XB != 0; }

  // The same colour with its alpha multiplied by f.
  Color Alpha(float f) const;
  // Mixes toward `other` by t (clamped to 0..1), straight alpha in encoded sRGB.
  Color Mix(float t, Color other) const;

  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color Transparent{};

constexpr Color RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{r, g, b, a}; }

// Parses "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the "#" is optional).
base::Result<Color> parseHex(std::string_view text);
// Like parseHex; a text that is not a colour is a programming error.
Color Hex(std::string_view text);

// Encoded sRGB components (may lie outside 0..1) to a Color; out-of-gamut
// values keep extended channels and get a gamut-mapped 8-bit fallback.
Color fromWide(float r, float g, float b);
// The colour's encoded sRGB components: the extended channels when set, else
// the 8-bit channels / 255.
void toWide(Color c, float& r, float& g, float& b);

// Mixes two colours in Oklab with premultiplied alpha (used for perceptual
// colour animation and gradients); t is clamped to 0..1.
Color MixOklab(Color from, Color to, float t);

// Rounded luminance 0.2126 R + 0.7152 G + 0.0722 B of the 8-bit channels.
int luminance(Color c);

}  // namespace weft::ui
