// Blurred images: the tint and opacity of the op apply once, when the
// pre-blurred picture is drawn, not also while it is made; pictures are kept
// from frame to frame while their op is unchanged.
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

scene::Op blurredOp(std::shared_ptr<scene::Image> img, float x) {
  scene::Op op;
  op.Kind = scene::kImage;
  op.Image = std::move(img);
  op.Rect = {x, 0, 32, 32};
  op.Blur = 4;
  return op;
}

TEST(BlurredPictures, MadeAgainOnlyWhenWhatTheyShowChanged) {
  const std::vector<uint8_t> white(8 * 8 * 4, 255);
  auto img = scene::NewImage(8, 8, white, 32);
  BlurredPictures pictures;
  // A frame of the ops that redraws everything or nothing.
  auto frame = [&](const std::vector<scene::Op>& ops, bool drawn) {
    scene::Scene s;
    s.Width = s.Height = 64;
    s.Ops = ops;
    const std::vector<scene::IRect> bounds(ops.size(), scene::IRect{0, 0, 64, 64});
    std::vector<scene::IRect> areas;
    if (drawn) areas.push_back({0, 0, 64, 64});
    std::vector<std::shared_ptr<scene::Image>> out;
    pictures.Update(64, 64, s, bounds, areas, out);
    return out;
  };
  // The same image shown twice: two pictures.
  auto first = frame({blurredOp(img, 0), blurredOp(img, 32)}, true);
  ASSERT_TRUE(first[0] && first[1]);
  EXPECT_NE(first[0]->id, first[1]->id);

  // Unchanged, or only its opacity or tint: the same pictures.
  scene::Op faded = blurredOp(img, 32);
  faded.Opacity = 0.5f;
  faded.Color = {255, 0, 0, 255};
  auto again = frame({blurredOp(img, 0), faded}, true);
  EXPECT_EQ(again[0], first[0]);
  EXPECT_EQ(again[1], first[1]);

  // Moved, but not drawn this frame: nothing yet, and the old one is kept.
  auto undrawn = frame({blurredOp(img, 1), faded}, false);
  EXPECT_EQ(undrawn[0], nullptr);
  EXPECT_EQ(undrawn[1], first[1]);

  // Drawn: made again under the same id with the next version.
  auto moved = frame({blurredOp(img, 1), faded}, true);
  ASSERT_TRUE(moved[0]);
  EXPECT_NE(moved[0], first[0]);
  EXPECT_EQ(moved[0]->id, first[0]->id);
  EXPECT_EQ(moved[0]->version, first[0]->version + 1);

  // A new source version or target size is made again too.
  img->version++;
  auto newer = frame({blurredOp(img, 1), faded}, true);
  EXPECT_NE(newer[0], moved[0]);
  EXPECT_NE(newer[1], first[1]);

  // An op that left the scene loses its picture: shown again, a new id.
  frame({blurredOp(img, 1)}, true);
  auto back = frame({blurredOp(img, 1), faded}, true);
  ASSERT_TRUE(back[1]);
  EXPECT_NE(back[1]->id, first[1]->id);
}

}  // namespace
}  // namespace weft::raster
