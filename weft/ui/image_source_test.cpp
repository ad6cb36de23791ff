/*
 * Tests that SVG parsing reports natural sizes and increasing ids, and that bitmaps are
 * premultiplied with rounding.
 */
#include <gtest/gtest.h>

#include "weft/ui/image_source.h"

namespace weft::ui {
namespace {

TEST(ImageSourceTest, ParsesSvgWithItsNaturalSize) {
  auto a = ParseSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><path d="M0 0h24v16z"/></svg>)");
  ASSERT_TRUE(a.has_value()) << a.error().Message();
  EXPECT_EQ((*a)->Width, 24);
  EXPECT_EQ((*a)->Height, 16);
  ASSERT_NE((*a)->doc, nullptr);
  auto b = MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
  EXPECT_GT(b->id, (*a)->id);  // ids are unique per process
  // An unterminated tag must fail to parse rather than yield an empty picture.
  EXPECT_FALSE(ParseSVG("<svg").has_value());
}

TEST(ImageSourceTest, MustParseSvgPanicsWithTheParseError) {
  auto err = ParseSVG("not svg");
  ASSERT_FALSE(err.has_value());
  // The death message must carry the parse error's own text after a "ui: " prefix.
  EXPECT_DEATH(MustParseSVG("not svg"), "ui: " + err.error().Message());
}

TEST(ImageSourceTest, BitmapIsPremultipliedOnce) {
  // Two pixels: the first has half alpha, and the second is opaque, so it must pass through
  // unchanged.
  const uint8_t px[] = {255, 128, 0, 128, 10, 20, 30, 255};
  auto b = NewBitmap(2, 1, px);
  ASSERT_EQ(b->pixels.size(), 8u);
  EXPECT_EQ(b->pixels[0], 128);
  // 128 * 128 + 127 = 16511, and 16511 / 255 truncates to 64.
  EXPECT_EQ(b->pixels[1], 64);
  EXPECT_EQ(b->pixels[3], 128);
  EXPECT_EQ(b->pixels[4], 10);
  EXPECT_EQ(b->pixels[7], 255);
}

}  // namespace
}  // namespace weft::ui
