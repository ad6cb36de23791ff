#include "weft/internal/text/color_layers.h"

#include <gtest/gtest.h>

#include <array>

namespace weft::text {
namespace {

GlyphBitmap square(int left, int top, int w, int h, uint8_t cover) {
  GlyphBitmap b;
  b.W = w;
  b.H = h;
  b.Left = left;
  b.Top = top;
  b.Pix.assign(size_t(w) * h, cover);
  return b;
}

std::array<int, 4> at(const GlyphBitmap& b, int x, int y) {
  const uint8_t* p = &b.Pix[(size_t(y) * b.W + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(ColorLayersTest, TextColourLayersTakeTheTextColour) {
  // A red 4 × 4 square; inside it a 2 × 2 square in the text colour.
  ColorLayer red{square(0, 4, 4, 4, 255), false, 1, 0, 0, 1};
  ColorLayer inner{square(1, 3, 2, 2, 255), true};
  ColorLayer layers[] = {red, inner};
  GlyphBitmap b = CompositeColorLayers(layers, 0x2080FF);
  ASSERT_TRUE(b.Colored);
  EXPECT_EQ(b.W, 4);
  EXPECT_EQ(b.H, 4);
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Top, 4);
  EXPECT_EQ(at(b, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(b, 1, 1), (std::array<int, 4>{0x20, 0x80, 0xFF, 255}));
  EXPECT_EQ(at(b, 2, 2), (std::array<int, 4>{0x20, 0x80, 0xFF, 255}));
  EXPECT_EQ(at(b, 3, 3), (std::array<int, 4>{255, 0, 0, 255}));
  // Another text colour, another image.
  EXPECT_EQ(at(CompositeColorLayers(layers, 0xFFFFFF), 1, 1),
            (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(ColorLayersTest, PartialCoverageAndPaletteAlphaBlendPremultiplied) {
  // Half-covered, half-transparent blue over nothing; then text colour at
  // half coverage over opaque green, offset so the union grows.
  ColorLayer blue{square(0, 2, 1, 1, 128), false, 0, 0, 1, 0.5f};
  ColorLayer green{square(2, 1, 1, 1, 255), false, 0, 1, 0, 1};
  ColorLayer text{square(2, 1, 1, 1, 128), true};
  ColorLayer layers[] = {blue, green, text};
  GlyphBitmap b = CompositeColorLayers(layers, 0xFF0000);
  EXPECT_EQ(b.W, 3);
  EXPECT_EQ(b.H, 2);
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Top, 2);
  // 128/255 × 0.5 ≈ 0.251: premultiplied blue and alpha alike.
  EXPECT_EQ(at(b, 0, 0), (std::array<int, 4>{0, 0, 64, 64}));
  EXPECT_EQ(at(b, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
  // Red at 128/255 over green: (128, 127, 0), opaque.
  EXPECT_EQ(at(b, 2, 1), (std::array<int, 4>{128, 127, 0, 255}));
}

TEST(ColorLayersTest, NothingToDraw) {
  ColorLayer empty{};
  ColorLayer layers[] = {empty};
  GlyphBitmap b = CompositeColorLayers(layers, 0);
  EXPECT_EQ(b.W, 0);
  EXPECT_FALSE(b.Colored);
}

}  // namespace
}  // namespace weft::text
