/*
 * Unit tests that pin the numbers of the scene helpers: corner fitting, inner border shapes,
 * rounded-rectangle distances, backdrop blur sizes, image areas, text coverage correction,
 * translation folding and canvas traversal order. Each expectation is a value traced by hand
 * through the functions under test, so any change to their arithmetic shows up here.
 */
#include "weft/internal/scene/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "weft/internal/scene/fold.h"
#include "weft/internal/scene/scene.h"
#include "weft/internal/scene/text_coverage.h"

namespace weft::scene {
namespace {

TEST(FitRadii, ScalesByOneFactorAndDropsNegatives) {
  Radii r = FitRadii(Rect{0, 0, 100, 40}, {30, 30, 30, -5});
  // Height 40 over the right side's 30 + 30 → factor 2/3 for every corner.
  EXPECT_FLOAT_EQ(r[0], 20);
  EXPECT_FLOAT_EQ(r[1], 20);
  EXPECT_FLOAT_EQ(r[2], 20);
  EXPECT_FLOAT_EQ(r[3], 0);
  // The sums 10 + 0, 5 + 0, 10 + 0 and 0 + 5 all fit in 100, so nothing is scaled.
  Radii same = FitRadii(Rect{0, 0, 100, 100}, {10, 0, 5, 0});
  EXPECT_EQ(same, (Radii{10, 0, 5, 0}));
}

TEST(InnerRadii, ShrinksByBorderAndKeepsContinuousMark) {
  // Borders top 2, right 4, bottom 6, left 8: the box loses 12 in width and 8 in height, and each
  // radius 10 loses the wider adjoining border.
  InnerShape s = InnerRadii(Rect{0, 0, 100, 50}, {10, 10, 10, 10}, {2, 4, 6, 8});
  EXPECT_EQ(s.box, (Rect{8, 2, 88, 42}));
  EXPECT_EQ(s.radii, (Radii{2, 6, 4, 2}));
  // A negative radius keeps its magnitude through the shrink (10 − 2 = 8) and comes back negated.
  InnerShape c = InnerRadii(Rect{0, 0, 100, 50}, {-10, -10, -10, -10}, {2, 2, 2, 2});
  EXPECT_EQ(c.radii, (Radii{-8, -8, -8, -8}));
}

TEST(SDRoundRect, PicksCornerByQuadrant) {
  Rect box{0, 0, 20, 20};
  Radii r{10, 0, 0, 0};
  // (0, 0) is outside the top-left arc by 10√2 − 10, but on the sharp
  // bottom-right corner's vertex.
  EXPECT_NEAR(SDRoundRect(box, {0, 0}, r), 10 * std::sqrt(2.f) - 10, 1e-4);
  // (20, 20) lies in the bottom-right quadrant, whose radius is 0, and sits exactly on that
  // corner.
  EXPECT_NEAR(SDRoundRect(box, {20, 20}, r), 0, 1e-5);
  // (10, 5) has x = 0, so it takes the top-right radius 0 and lies 5 inside the top edge.
  EXPECT_NEAR(SDRoundRect(box, {10, 5}, r), -5, 1e-5);
}

TEST(BackdropOf, FactorsAndRadii) {
  struct Case {
    float sigma;
    int down, radius;
  } cases[] = {{20, 8, 8}, {6, 2, 9}, {0, 1, 0}, {3.9f, 1, 12}};
  for (const Case& c : cases) {
    Backdrop b = BackdropOf(1000, 1000, Rect{100, 100, 10, 10}, c.sigma);
    EXPECT_EQ(b.Down, c.down) << c.sigma;
    EXPECT_EQ(b.Radius, c.radius) << c.sigma;
    // The growth in device pixels is one reduced pixel plus the kernel reach, e.g. 8 + 64 = 72 for
    // sigma 20.
    const int grow = c.down + c.down * c.radius;
    EXPECT_EQ(b.Area, (IRect{100 - grow, 100 - grow, 110 + grow, 110 + grow})) << c.sigma;
  }
  // The area is clamped to the target and to the drawn extent.
  Backdrop edge = BackdropOf(1000, 1000, Rect{0, 0, 10, 10}, 20, Point{50, 60});
  // Grown by 72 the area would start at −72; the target clips it at 0 and the drawn extent at 50 ×
  // 60.
  EXPECT_EQ(edge.Area, (IRect{0, 0, 50, 60}));
  EXPECT_FLOAT_EQ(BlurWeight(3, 0), 1);
  // exp(−4 / 8) = exp(−0.5).
  EXPECT_NEAR(BlurWeight(2, 2), std::exp(-0.5f), 1e-6);
}

TEST(ImageArea, NormalisesAndClips) {
  // x from 10.5 back to 5.5 rounds out to 5..11 and y 20..30.2 to 20..31; the IRect holds the two
  // corners.
  EXPECT_EQ(ImageArea(100, 100, Rect{10.5f, 20, -5, 10.2f}), (IRect{5, 20, 11, 31}));
  // 90..110 is clipped at the 100-pixel edge.
  EXPECT_EQ(ImageArea(100, 100, Rect{90, 90, 20, 20}), (IRect{90, 90, 100, 100}));
}

TEST(TextCoverage, GammaTableAndNeutralCase) {
  // Gamma 1.0 selects the table's first row, which is all zero.
  EXPECT_EQ(GammaRatios(1.0f), (std::array<float, 4>{0, 0, 0, 0}));
  auto g = GammaRatios(2.2f);
  // Gamma 2.2 selects the last row; each value is the row entry times its scale and 0.25.
  EXPECT_NEAR(g[0], 0.2031 * 4.031434 * 0.25, 1e-6);
  EXPECT_NEAR(g[1], -1.3864 * 4.0156865 * 0.25, 1e-6);
  EXPECT_EQ(GammaRatios(9.0f), g);  // clamped to the last row
  // No contrast and no gamma: coverage passes through.
  EXPECT_FLOAT_EQ(TextCoverage(0.37f, 0, 0, 1, 1, 1, {}), 0.37f);
  // Contrast darkens partial coverage towards 1 and keeps the ends fixed.
  EXPECT_GT(TextCoverage(0.5f, 0, 1, 0, 0, 0, {}), 0.5f);
  EXPECT_FLOAT_EQ(TextCoverage(1, 0, 1, 0, 0, 0, g), 1);
  EXPECT_FLOAT_EQ(TextCoverage(0, 0, 1, 0, 0, 0, g), 0);
  auto sp = SubpixelCoverage({0.2f, 0.5f, 0.8f}, 0, 0, 1, 0, 0, g);
  // Sub-pixel channel 0 uses the red value 1 as its gamma intensity, while TextCoverage uses
  // 0.25·1 + 0.5·0 + 0.25·0 = 0.25.
  EXPECT_NE(sp[0], TextCoverage(0.2f, 0, 0, 1, 0, 0, g));  // channel intensity, not the mean
}

TEST(FoldTranslations, MovesGeometryOfFoldableOps) {
  Scene s;
  Op fill;
  fill.Rect = {10, 10, 5, 5};
  fill.Transform = Affine::Translate(2.5f, 1);
  fill.Paint = kRadial;
  fill.Gradient = {12, 12, 4, 0};
  Op image;
  image.Kind = kImage;
  image.Rect = {0, 0, 5, 5};
  image.Transform = Affine::Translate(0.5f, 0);  // not whole: stays transformed
  Op hole;
  hole.Kind = kHole;
  hole.Transform = Affine::Translate(3, 3);
  Op run;
  run.Kind = kGlyphs;
  run.Start = 0, run.End = 1;
  run.Transform = Affine::Translate(3, 4);
  s.Glyphs.push_back(Glyph{.X = 1, .Y = 2, .W = 3, .H = 3});
  s.Ops = {fill, image, hole, run};
  // The fill's translation (2.5, 1) moves its rect to (12.5, 11) and its gradient centre x to
  // 14.5; the run's (3, 4) moves its glyph from (1, 2) to (4, 6).
  FoldTranslations(s);
  EXPECT_FALSE(s.Ops[0].Transform.Set);
  EXPECT_EQ(s.Ops[0].Rect, (Rect{12.5f, 11, 5, 5}));
  EXPECT_FLOAT_EQ(s.Ops[0].Gradient[0], 14.5f);
  EXPECT_FLOAT_EQ(s.Ops[0].Gradient[2], 4);  // a radius, not a point
  EXPECT_TRUE(s.Ops[1].Transform.Set);
  // The hole keeps its transform although its translation is a whole number of pixels.
  EXPECT_TRUE(s.Ops[2].Transform.Set);
  EXPECT_FALSE(s.Ops[3].Transform.Set);
  EXPECT_FLOAT_EQ(s.Glyphs[0].X, 4);
  EXPECT_FLOAT_EQ(s.Glyphs[0].Y, 6);
}

TEST(Scene, EachCanvasVisitsDepthFirstOnce) {
  auto inner = NewImage(1, 1, {}, 4);
  inner->Scene = std::make_shared<Scene>();
  auto outer = NewImage(1, 1, {}, 4);
  outer->Scene = std::make_shared<Scene>();
  outer->Scene->Canvases.push_back(inner);
  Scene s;
  // outer is listed first and shows inner, so inner is first reached through outer; the later
  // inner entry and the op's reference to outer are duplicates.
  s.Canvases = {outer, inner};
  Op op;
  op.Kind = kImage;
  op.Image = outer;
  s.Ops.push_back(op);
  std::vector<uint64_t> seen;
  s.EachCanvas([&](Image& img) { seen.push_back(img.id); });
  // Depth first: inner comes before the outer canvas that shows it, and each appears once.
  EXPECT_EQ(seen, (std::vector<uint64_t>{inner->id, outer->id}));
  EXPECT_GT(outer->id, 0u);
  EXPECT_EQ(outer->version, 1u);
}

}  // namespace
}  // namespace weft::scene
