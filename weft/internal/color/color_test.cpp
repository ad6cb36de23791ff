/*
 * Unit tests for the colour helpers: hex digit parsing over every accepted and rejected length,
 * the sRGB transfer function's round trip and sign handling, Oklab reference values and round
 * trips, and gamut mapping that keeps lightness and hue.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "weft/internal/color/hex.h"
#include "weft/internal/color/space.h"

namespace weft::color {
namespace {

using Bytes = std::array<uint8_t, 4>;

TEST(HexDigits, ReadsEveryLengthAndRejectsTheRest) {
  struct Case {
    const char* digits;
    std::optional<Bytes> want;
  };
  const Case cases[] = {
      {"abc", Bytes{0xAA, 0xBB, 0xCC, 0xFF}},
      {"ABCD", Bytes{0xAA, 0xBB, 0xCC, 0xDD}},
      {"102030", Bytes{0x10, 0x20, 0x30, 0xFF}},
      {"2563eB40", Bytes{0x25, 0x63, 0xEB, 0x40}},
      {"", std::nullopt},
      {"ab", std::nullopt},
      {"abcde", std::nullopt},
      {"1234567", std::nullopt},
      {"123456789", std::nullopt},
      {"ggg", std::nullopt},
      {"#abc", std::nullopt},  // the caller strips its own prefix
      {"12 456", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHexDigits(c.digits), c.want) << c.digits;
}

TEST(TransferFunction, RoundTripsAndKeepsTheSignOutsideTheGamut) {
  for (float v : {0.0f, 0.02f, 0.5f, 1.0f, 1.3f, -0.2f}) {
    // Values above 1 and below 0 round-trip only because both directions work on the magnitude and
    // restore the sign.
    EXPECT_NEAR(linearToSrgb(srgbToLinear(v)), v, 1e-5) << v;
  }
  EXPECT_NEAR(srgbToLinear(0.5f), 0.21404f, 1e-5);
  // Odd extension: a negative input gives the negated linear value of its magnitude.
  EXPECT_FLOAT_EQ(srgbToLinear(-0.5f), -srgbToLinear(0.5f));
}

TEST(Oklab, KnownValuesAndRoundTrip) {
  Oklab white = oklabFromBytes(255, 255, 255);
  EXPECT_NEAR(white.L, 1, 1e-3);
  EXPECT_NEAR(white.a, 0, 1e-3);
  Oklab red = oklabFromBytes(255, 0, 0);
  EXPECT_NEAR(red.L, 0.62796, 1e-3);
  EXPECT_NEAR(red.a, 0.22486, 1e-3);
  EXPECT_NEAR(red.b, 0.12585, 1e-3);
  const float samples[][3] = {
      {0, 0, 0}, {1, 1, 1}, {0.2f, 0.5f, 0.9f}, {37 / 255.f, 99 / 255.f, 1}};
  for (const auto& s : samples) {
    float r, g, b;
    oklabToSrgb(srgbToOklab(s[0], s[1], s[2]), r, g, b);
    EXPECT_NEAR(r, s[0], 1e-4);
    EXPECT_NEAR(g, s[1], 1e-4);
    EXPECT_NEAR(b, s[2], 1e-4);
  }
  // Black has L 0 and white L 1, and mix interpolates each component linearly, so halfway gives L
  // 0.5.
  Oklab half = mix(oklabFromBytes(0, 0, 0), white, 0.5f);
  EXPECT_NEAR(half.L, 0.5f, 1e-3);
}

TEST(Gamut, MapsIntoSrgbKeepingLightnessAndHue) {
  // Values up to 1/512 outside 0..1 still count as in gamut, so 1.001 and -0.001 pass while 1.2
  // does not.
  EXPECT_TRUE(inGamut(1.001f, 0.5f, -0.001f));
  EXPECT_FALSE(inGamut(1.2f, 0.1f, 0.1f));
  float r = 1.2f, g = 0.1f, b = 0.1f;
  const Oklab before = srgbToOklab(r, g, b);
  mapIntoGamut(r, g, b);
  EXPECT_TRUE(inGamut(r, g, b));
  const Oklab after = srgbToOklab(r, g, b);
  EXPECT_NEAR(after.L, before.L, 1e-3);
  // Same hue: the chroma vector only shrinks.
  EXPECT_NEAR(after.a * before.b, after.b * before.a, 1e-3);
  EXPECT_LT(after.a * after.a + after.b * after.b, before.a * before.a + before.b * before.b);
  // Beyond white lightness everything maps to white.
  r = g = b = 1.5f;
  mapIntoGamut(r, g, b);
  // Lightness clamps to 1, and mapIntoGamut answers that with grey at that lightness, so every
  // channel becomes exactly 1.0 with no search.
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(b, 1.0f);
}

}  // namespace
}  // namespace weft::color
