#include <gtest/gtest.h>

#include <cmath>

#include "weft/ui/color.h"

namespace weft::ui {
namespace {

TEST(ColorTest, ParsesHexNotations) {
  struct Case {
    const char* text;
    Color want;
  };
  const Case cases[] = {
      {"#abc", {0xAA, 0xBB, 0xCC, 0xFF}},          {"abc", {0xAA, 0xBB, 0xCC, 0xFF}},
      {"#ABCD", {0xAA, 0xBB, 0xCC, 0xDD}},         {"#102030", {0x10, 0x20, 0x30, 0xFF}},
      {"  #aabbcc80\t", {0xAA, 0xBB, 0xCC, 0x80}}, {"#2563eb40", {0x25, 0x63, 0xEB, 0x40}},
  };
  for (const Case& c : cases) {
    auto got = parseHex(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
    EXPECT_FALSE(got->Wide());
  }
}

TEST(ColorTest, RejectsWhatIsNotAColour) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"#", "ui: invalid color \"#\""},
      {"abcde", "ui: invalid color \"abcde\""},
      {"#ggg", "ui: invalid color \"#ggg\""},
      {"", "ui: invalid color \"\""},
      {"#123456789", "ui: invalid color \"#123456789\""},
      {"##abc", "ui: invalid color \"##abc\""},
  };
  for (const Case& c : cases) {
    auto got = parseHex(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

TEST(ColorTest, HexPanicsOnInvalidText) { EXPECT_DEATH(Hex("#12"), "ui: invalid color \"#12\""); }

TEST(ColorTest, MixesStraightInSrgbWithTruncation) {
  const Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
  EXPECT_EQ(black.Mix(0.5f, white), (Color{128, 128, 128, 255}));
  EXPECT_EQ(black.Mix(-1, white), black);
  EXPECT_EQ(black.Mix(2, white), white);
  // Straight alpha: the channels mix independently of alpha.
  const Color a{200, 0, 0, 0}, b{0, 0, 200, 255};
  EXPECT_EQ(a.Mix(0.25f, b), (Color{150, 0, 50, 64}));
}

TEST(ColorTest, AlphaScalesWithRounding) {
  const Color opaque{10, 20, 30, 255};
  EXPECT_EQ(opaque.Alpha(0.24f).A, 61);
  EXPECT_EQ(opaque.Alpha(0.55f).A, 140);
  EXPECT_EQ(opaque.Alpha(0).A, 0);
  EXPECT_EQ(opaque.Alpha(-3).A, 0);
  EXPECT_EQ(opaque.Alpha(2).A, 255);
  EXPECT_EQ((Color{1, 2, 3, 0x80}).Alpha(0.5f).A, 64);
  EXPECT_EQ(opaque.Alpha(0.5f).R, 10);  // channels untouched
}

TEST(ColorTest, WideComponentsKeepOutOfGamutValues) {
  // Inside the gamut (with the 1/512 tolerance): a plain 8-bit colour.
  Color in = fromWide(1.001f, 0.5f, -0.001f);
  EXPECT_FALSE(in.Wide());
  EXPECT_EQ(in, (Color{255, 128, 0, 255}));
  // Outside: extended channels in 1/8192 units plus an in-gamut fallback.
  Color out = fromWide(1.2f, 0.1f, 0.1f);
  ASSERT_TRUE(out.Wide());
  EXPECT_EQ(out.XR, 9830);
  EXPECT_EQ(out.XG, 819);
  EXPECT_EQ(out.A, 255);
  float r, g, b;
  toWide(out, r, g, b);
  EXPECT_NEAR(r, 1.2f, 1.0f / 8192);
  // The fallback keeps the hue: clearly red.
  EXPECT_GT(out.R, 200);
  EXPECT_LT(out.G, out.R);
  // Non-finite input gives opaque black.
  EXPECT_EQ(fromWide(NAN, 0, 0), (Color{0, 0, 0, 255}));
  EXPECT_EQ(fromWide(INFINITY, 0, 0), (Color{0, 0, 0, 255}));
}

TEST(ColorTest, MixWithWideColourMixesComponents) {
  Color wide = fromWide(1.5f, 0, 0);
  Color black{0, 0, 0, 255};
  Color m = black.Mix(0.5f, wide);
  float r, g, b;
  toWide(m, r, g, b);
  EXPECT_NEAR(r, 0.75f, 1e-3);
  EXPECT_NEAR(g, 0, 1e-3);
  EXPECT_FALSE(m.Wide());  // 0.75 is inside sRGB again
}

TEST(ColorTest, MixOklabInterpolatesPerceptually) {
  // Halfway from black to white in Oklab is L = 0.5, which encodes to about
  // 99 (the straight sRGB midpoint is 128).
  Color mid = MixOklab({0, 0, 0, 255}, {255, 255, 255, 255}, 0.5f);
  EXPECT_EQ(mid.R, mid.G);
  EXPECT_NEAR(mid.R, 99, 1);
  // Premultiplied alpha: fading from transparent takes the target's hue.
  Color fade = MixOklab(Transparent, {255, 0, 0, 255}, 0.5f);
  EXPECT_EQ(fade.A, 128);
  EXPECT_EQ(fade.R, 255);
  EXPECT_EQ(fade.G, 0);
  EXPECT_EQ(MixOklab(Transparent, Transparent, 0.5f), Transparent);
}

}  // namespace
}  // namespace weft::ui
