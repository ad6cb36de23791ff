// The frame builder's tables: which class each op draws with, when
// instances join a batch, which ops are culled, when opaque cores are split
// out, which clips stay analytic, and the summary text.
#include "weft/internal/gpu/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weft/internal/gpu/gpu_preference.h"
#include "weft/internal/raster/test_scenes.h"
#include "weft/internal/scene/differ.h"

namespace weft::gpu {
namespace {

using scene::Color;
using scene::IRect;
using scene::Op;
using scene::Rect;
using scene::Scene;

constexpr Color kRed{200, 30, 30, 255};

Op fill(Rect r, Color c = kRed, std::array<float, 4> radii = {}) {
  return raster::testing::fillOp(r, c, radii);
}

Op clip(Rect r, std::array<float, 4> radii = {}) {
  Op op = fill(r, {}, radii);
  op.Kind = scene::kPushClip;
  return op;
}

Op pop() {
  Op op;
  op.Kind = scene::kPopClip;
  return op;
}

struct Built {
  BuildOutput out;
  // The batches after the area's clear batch.
  std::vector<Batch> batches() const { return {out.Batches.begin() + 1, out.Batches.end()}; }
};

Built build(const Scene& s, IRect area = {}) {
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  if (area.Empty()) area = IRect{0, 0, int(s.Width), int(s.Height)};
  Builder b;
  Built r;
  b.Build(s, bounds, std::vector<IRect>{area}, r.out);
  return r;
}

Scene blank(int w = 200, int h = 200) {
  Scene s;
  s.Width = w, s.Height = h;
  s.Clear = {255, 255, 255, 255};
  return s;
}

struct atlasHolder {
  scene::Atlas mask{1, 32, 32};
  scene::Atlas color{4, 32, 32};
};

Scene withGlyph(atlasHolder& a, bool subpixel) {
  Scene s = blank();
  s.MaskAtlas = &a.mask;
  s.ColorAtlas = &a.color;
  scene::Glyph g;
  g.X = 10, g.Y = 10, g.W = 8, g.H = 8, g.UW = 8, g.VH = 8;
  g.Color = {0, 0, 0, 255};
  g.Subpixel = subpixel;
  s.Glyphs.push_back(g);
  Op run;
  run.Kind = scene::kGlyphs;
  run.Start = 0, run.End = 1;
  s.Ops.push_back(run);
  return s;
}

std::shared_ptr<scene::Image> picture() {
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  return scene::NewImage(4, 4, px, 16);
}

TEST(BuilderTest, ClassOfEachKindOfOp) {
  struct Case {
    const char* name;
    std::function<Scene()> make;
    uint8_t want;
  };
  atlasHolder atlases;
  const std::vector<Case> cases = {
      {"solid fill",
       [] {
         Scene s = blank();
         s.Ops.push_back(fill({10, 10, 20, 20}));
         return s;
       },
       kClassPlain},
      {"translucent fill",
       [] {
         Scene s = blank();
         Op op = fill({10, 10, 20, 20});
         op.Opacity = 0.5f;
         s.Ops.push_back(op);
         return s;
       },
       kClassFill},
      {"gradient",
       [] {
         Scene s = blank();
         Op op = fill({10, 10, 20, 20});
         op.Paint = scene::kLinear;
         op.Color2 = {0, 0, 255, 255};
         op.Gradient = {10, 10, 30, 10};
         s.Ops.push_back(op);
         return s;
       },
       kClassFill},
      {"border",
       [] {
         Scene s = blank();
         Op op = fill({10, 10, 20, 20});
         op.Border = {1, 1, 1, 1};
         op.BorderColor = {0, 0, 0, 255};
         s.Ops.push_back(op);
         return s;
       },
       kClassFill},
      {"shadow",
       [] {
         Scene s = blank();
         Op op;
         op.Kind = scene::kShadow;
         op.Rect = {20, 20, 40, 40};
         op.Blur = 8;
         op.Color = {0, 0, 0, 100};
         s.Ops.push_back(op);
         return s;
       },
       kClassShadow},
      {"blur below half a pixel: a plain fill",
       [] {
         Scene s = blank();
         Op op;
         op.Kind = scene::kShadow;
         op.Rect = {20, 20, 40, 40};
         op.Blur = 0.8f;
         op.Color = {0, 0, 0, 255};
         s.Ops.push_back(op);
         return s;
       },
       kClassPlain},
      {"glyph", [&] { return withGlyph(atlases, false); }, kClassGlyph},
      {"sub-pixel glyph", [&] { return withGlyph(atlases, true); }, kClassSubpixel},
      {"image",
       [] {
         Scene s = blank();
         Op op;
         op.Kind = scene::kImage;
         op.Rect = {10, 10, 40, 40};
         op.Image = picture();
         s.Ops.push_back(op);
         return s;
       },
       kClassImage},
      {"rotated fill",
       [] {
         Scene s = blank();
         Op op = fill({-10, -10, 20, 20});
         op.Transform = scene::Affine::Translate(50, 50).Mul(scene::Rotation(30));
         s.Ops.push_back(op);
         return s;
       },
       kClassGeneral},
      {"hole",
       [] {
         Scene s = blank();
         Op op = fill({10, 10, 20, 20});
         op.Kind = scene::kHole;
         s.Ops.push_back(op);
         return s;
       },
       kClassPlain},
  };
  for (const Case& c : cases) {
    const Built b = build(c.make());
    ASSERT_EQ(b.batches().size(), 1u) << c.name;
    EXPECT_EQ(int(b.batches()[0].Class), int(c.want)) << c.name;
  }
}

TEST(BuilderTest, SwitchedClassesCountAsGeneral) {
  Scene s = blank();
  s.Ops.push_back(fill({10, 10, 20, 20}));
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  Builder b;
  b.UseGeneral(kClassPlain);
  BuildOutput out;
  b.Build(s, bounds, std::vector<IRect>{{0, 0, 200, 200}}, out);
  ASSERT_EQ(out.Batches.size(), 2u);
  EXPECT_EQ(out.Batches[1].Class, kClassGeneral);
  // Sub-pixel glyphs keep their own blending whatever happens.
  b.UseGeneral(kClassSubpixel);
  EXPECT_FALSE(b.UsesGeneral(kClassSubpixel));
}

TEST(BuilderTest, BatchJoinsAndSplits) {
  struct Case {
    const char* name;
    std::function<Scene()> make;
    size_t batches;  // after the clear
  };
  const auto img1 = picture(), img2 = picture();
  auto image = [](std::shared_ptr<scene::Image> i, float x) {
    Op op;
    op.Kind = scene::kImage;
    op.Rect = {x, 10, 20, 20};
    op.Image = std::move(i);
    return op;
  };
  const std::vector<Case> cases = {
      {"same class and scissor join",
       [] {
         Scene s = blank();
         s.Ops = {fill({10, 10, 20, 20}), fill({40, 10, 20, 20}), fill({70, 10, 20, 20})};
         return s;
       },
       1},
      {"another class splits",
       [] {
         Scene s = blank();
         Op grad = fill({40, 10, 20, 20});
         grad.Opacity = 0.5f;
         s.Ops = {fill({10, 10, 20, 20}), grad, fill({70, 10, 20, 20})};
         return s;
       },
       3},
      {"a whole-pixel clip changes the scissor",
       [] {
         Scene s = blank();
         s.Ops = {fill({10, 10, 20, 20}), clip({0, 0, 100, 100}), fill({40, 10, 20, 20}), pop(),
                  fill({70, 10, 20, 20})};
         return s;
       },
       3},
      {"the same image joins",
       [&] {
         Scene s = blank();
         s.Ops = {image(img1, 10), image(img1, 40)};
         return s;
       },
       1},
      {"another image splits",
       [&] {
         Scene s = blank();
         s.Ops = {image(img1, 10), image(img2, 40)};
         return s;
       },
       2},
      {"holes never join",
       [] {
         Scene s = blank();
         Op h = fill({10, 10, 20, 20});
         h.Kind = scene::kHole;
         s.Ops = {fill({40, 10, 20, 20}), h, h};
         return s;
       },
       3},
      {"a masked clip splits",
       [] {
         Scene s = blank();
         Op turned = clip({-20, -20, 40, 40});
         turned.Transform = scene::Affine::Translate(60, 60).Mul(scene::Rotation(20));
         s.Ops = {fill({10, 10, 20, 20}), turned, fill({40, 40, 20, 20}), pop()};
         return s;
       },
       2},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.make()).batches().size(), c.batches) << c.name;
}

TEST(BuilderTest, OpsUnderOpaqueFillsAreCulled) {
  struct Case {
    const char* name;
    std::function<Scene()> make;
    int culled;
  };
  const std::vector<Case> cases = {
      {"inside a later opaque fill",
       [] {
         Scene s = blank();
         s.Ops = {fill({20, 20, 10, 10}), fill({10, 10, 50, 50})};
         return s;
       },
       1},
      {"partly outside",
       [] {
         Scene s = blank();
         s.Ops = {fill({5, 20, 10, 10}), fill({10, 10, 50, 50})};
         return s;
       },
       0},
      {"under a translucent fill",
       [] {
         Scene s = blank();
         s.Ops = {fill({20, 20, 10, 10}), fill({10, 10, 50, 50}, {0, 0, 0, 128})};
         return s;
       },
       0},
      {"in the rounded corner of the later fill",
       [] {
         Scene s = blank();
         s.Ops = {fill({10, 10, 6, 6}), fill({10, 10, 50, 50}, kRed, {12, 12, 12, 12})};
         return s;
       },
       0},
      {"a hole in between punches through",
       [] {
         Scene s = blank();
         Op h = fill({20, 20, 5, 5});
         h.Kind = scene::kHole;
         s.Ops = {fill({20, 20, 10, 10}), h, fill({10, 10, 50, 50})};
         return s;
       },
       0},
  };
  for (const Case& c : cases) {
    const Built b = build(c.make());
    EXPECT_EQ(b.out.Culled, c.culled) << c.name;
  }
}

TEST(BuilderTest, OpaqueCoresAtTheirThresholds) {
  struct Case {
    const char* name;
    IRect area;
    Rect fill;
    int cores;
  };
  const std::vector<Case> cases = {
      // 64 × 64 = 4096 pixels, and the whole area.
      {"4096 pixels", {0, 0, 64, 64}, {0, 0, 64, 64}, 1},
      {"just below 4096 pixels", {0, 0, 64, 64}, {0, 0, 64, 63}, 0},
      // 128 × 128 of a 256 × 256 area: exactly a quarter.
      {"a quarter of the area", {0, 0, 256, 256}, {0, 0, 128, 128}, 1},
      {"just below a quarter", {0, 0, 256, 256}, {0, 0, 128, 127}, 0},
  };
  for (const Case& c : cases) {
    Scene s = blank(256, 256);
    s.Ops.push_back(fill(c.fill));
    const Built b = build(s, c.area);
    EXPECT_EQ(b.out.Cores, c.cores) << c.name;
    // The core is drawn without blending, with the area's clear.
    uint32_t opaque = 0;
    for (const Batch& batch : b.out.Batches) opaque += batch.Opaque ? batch.Count : 0;
    EXPECT_EQ(opaque, c.cores > 0 ? 2u : 1u) << c.name;
  }
}

TEST(BuilderTest, RoundedCoresHaveEdgeBands) {
  Scene s = blank(256, 256);
  s.Ops.push_back(fill({0.5f, 0.5f, 200, 200}, kRed, {16, 16, 16, 16}));
  const Built b = build(s);
  EXPECT_EQ(b.out.Cores, 1);
  // The clear and the core (opaque, one batch), then four bands around the
  // core (blended, one batch).
  ASSERT_EQ(b.out.Batches.size(), 2u);
  EXPECT_TRUE(b.out.Batches[0].Opaque);
  EXPECT_EQ(b.out.Batches[0].Count, 2u);
  EXPECT_FALSE(b.out.Batches[1].Opaque);
  EXPECT_EQ(b.out.Batches[1].Count, 4u);
}

TEST(BuilderTest, ClipsStayAnalyticWhereTheyCan) {
  struct Case {
    const char* name;
    std::vector<Op> clips;
    size_t masks;
  };
  const std::vector<Case> cases = {
      {"one rounded clip", {clip({10.5f, 10, 100, 80}, {12, 12, 12, 12})}, 0},
      {"a whole-pixel rectangle around a rounded clip",
       {clip({0, 0, 150, 150}), clip({10, 10, 100, 80}, {12, 12, 12, 12})},
       0},
      {"a rounded clip well inside another",
       {clip({0, 0, 150, 150}, {8, 8, 8, 8}), clip({20, 20, 100, 80}, {12, 12, 12, 12})},
       0},
      {"two rounded clips crossing at their corners",
       {clip({0, 0, 100, 100}, {30, 30, 30, 30}), clip({50, 50, 100, 100}, {30, 30, 30, 30})},
       1},
  };
  for (const Case& c : cases) {
    Scene s = blank();
    s.Ops = c.clips;
    s.Ops.push_back(fill({0, 0, 200, 200}, {0, 0, 0, 128}));
    for (size_t i = 0; i < c.clips.size(); i++) s.Ops.push_back(pop());
    EXPECT_EQ(build(s).out.Masks.size(), c.masks) << c.name;
  }
}

TEST(BuilderTest, Summary) {
  Scene s = blank();
  Op shadow;
  shadow.Kind = scene::kShadow;
  shadow.Rect = {20, 20, 40, 40};
  shadow.Blur = 8;
  shadow.Color = {0, 0, 0, 100};
  s.Ops = {fill({30, 30, 5, 5}), fill({10, 10, 80, 80}), shadow, fill({120, 10, 20, 20})};
  const Built b = build(s);
  EXPECT_EQ(b.out.Summary(),
            "4 instances in 4 batches (1 opaque; by class general 0, plain 3, fill 0, shadow 1, "
            "glyph 0, subpixel 0, image 0), 1 ops culled, 0 opaque cores");
}

TEST(GpuPreferenceTest, ReadsTheEntry) {
  EXPECT_EQ(ParseGpuPreference(L"GpuPreference=2;"), GpuPreference::kHighPerformance);
  EXPECT_EQ(ParseGpuPreference(L"SwapEffectUpgradeEnable=1;GpuPreference=1;"),
            GpuPreference::kPowerSaving);
  EXPECT_EQ(ParseGpuPreference(L"GpuPreference=0;"), GpuPreference::kNone);
  EXPECT_EQ(ParseGpuPreference(L"GpuPreference=22;"), GpuPreference::kNone);
  EXPECT_EQ(ParseGpuPreference(L""), GpuPreference::kNone);
}

}  // namespace
}  // namespace weft::gpu
