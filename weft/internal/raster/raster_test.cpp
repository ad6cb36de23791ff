#include <gtest/gtest.h>

#include <cmath>

#include "weft/internal/raster/renderer.h"
#include "weft/internal/raster/shape.h"

namespace weft::raster {
namespace {

using scene::Color;
using scene::Op;
using scene::Rect;
using scene::Scene;

Scene blank(int w, int h) {
  Scene s;
  s.Width = w, s.Height = h;
  return s;
}

Op fillOp(Rect r, Color c, std::array<float, 4> radii = {}) {
  Op op;
  op.Rect = r;
  op.Color = c;
  op.Radii = radii;
  return op;
}

// Alpha of pixel (x, y) as 0..1.
float alpha(const Image& img, int x, int y) { return img.At(x, y)[3] / 255.f; }

TEST(Fill, HalfPixelSquareCoversBorderPixelsByHalf) {
  Scene s = blank(12, 12);
  s.Ops.push_back(fillOp({0.5f, 0.5f, 10, 10}, {0, 0, 0, 255}));
  OwnedImage img(12, 12);
  Render(img.image, s);
  EXPECT_NEAR(alpha(img.image, 0, 0), 0.25f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 5, 0), 0.5f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 0, 5), 0.5f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 10, 10), 0.25f, 1 / 255.f);
  EXPECT_EQ(alpha(img.image, 5, 5), 1.f);
  EXPECT_EQ(alpha(img.image, 11, 5), 0.f);
}

}  // namespace
}  // namespace weft::raster
