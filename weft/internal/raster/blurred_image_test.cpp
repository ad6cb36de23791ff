// Blurred images: the tint and opacity of the op apply once, when the
// pre-blurred picture is drawn, not also while it is made.
#include "weft/internal/raster/blurred_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "weft/internal/raster/renderer.h"

namespace weft::raster {
namespace {

TEST(BlurredImage, TintAndOpacityApplyOnce) {
  struct Case {
    const char* name;
    scene::Color tint;
    float opacity;
    std::array<int, 4> want;  // B, G, R, A at the centre (premultiplied)
  };
  const std::vector<Case> cases = {
      {"untinted", {}, 0, {255, 255, 255, 255}},
      {"half-transparent tint", {255, 255, 255, 128}, 0, {128, 128, 128, 128}},
      {"coloured tint", {128, 255, 64, 255}, 0, {64, 255, 128, 255}},
      {"tint and opacity", {255, 255, 255, 128}, 0.5f, {64, 64, 64, 64}},
  };
  // A white picture: its blur is white inside, so the centre shows only
  // what tint and opacity make of it.
  const std::vector<uint8_t> white(8 * 8 * 4, 255);
  for (const Case& c : cases) {
    scene::Scene s;
    s.Width = 64, s.Height = 64;
    scene::Op op;
    op.Kind = scene::kImage;
    op.Image = scene::NewImage(8, 8, white, 32);
    op.Rect = {0, 0, 64, 64};
    op.Blur = 4;
    op.Color = c.tint;
    op.Opacity = c.opacity;
    s.Ops = {op};
    OwnedImage img(64, 64);
    Render(img.image, s);
    const uint8_t* p = img.image.At(32, 32);
    for (int ch = 0; ch < 4; ch++) EXPECT_NEAR(p[ch], c.want[size_t(ch)], 1) << c.name << ch;
  }
}

}  // namespace
}  // namespace weft::raster
