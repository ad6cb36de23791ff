// The frame builder's tables: which class each op draws with, when
// instances join a batch, which ops are culled, when opaque cores are split
// out, which clips stay analytic, and the summary text.
#include "weft/internal/gpu/builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/gpu/effect_shader.h"
#include "weft/internal/gpu/gpu_preference.h"
#include "weft/internal/raster/test_scenes.h"
#include "weft/internal/scene/differ.h"
#include "weft/internal/scene/geometry.h"

namespace weft::gpu {
namespace {

using raster::testing::effectOp;
using scene::Color;
using scene::IRect;
using scene::Op;
using scene::Rect;
using scene::Scene;

// Alpha 255 makes every fill that uses this colour opaque, so such fills can hide the ops under
// them and can have an opaque core split out.
constexpr Color kRed{200, 30, 30, 255};

// Fills default to the opaque red and all-zero radii. Tests give radii only where rounded corners
// matter, as in the culling and clip cases.
Op fill(Rect r, Color c = kRed, std::array<float, 4> radii = {}) {
  return raster::testing::fillOp(r, c, radii);
}

// A clip is built as a colourless fill whose kind is switched, so its rectangle, radii and
// transform carry its shape. Each clip needs a matching pop() later in the op list.
Op clip(Rect r, std::array<float, 4> radii = {}) {
  Op op = fill(r, {}, radii);
  op.Kind = scene::kPushClip;
  return op;
}

// A default op whose kind is switched to kPopClip; it ends the innermost pushed clip.
Op pop() {
  Op op;
  op.Kind = scene::kPopClip;
  return op;
}

// Build always starts each area with its clear batch. batches() drops that first batch, so the
// counts the tests compare cover only the ops they push.
struct Built {
  BuildOutput out;
  // The batches after the area's clear batch.
  std::vector<Batch> batches() const { return {out.Batches.begin() + 1, out.Batches.end()}; }
};

// Bounds use a glyph reach of 1, as Build expects. An empty area means the whole target. A fresh
// Builder is made for each call, so no general-shader switches, unusable effects or pictures carry
// over between cases.
Built build(const Scene& s, IRect area = {}) {
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  if (area.Empty()) area = IRect{0, 0, int(s.Width), int(s.Height)};
  Builder b;
  Built r;
  b.Build(s, bounds, std::vector<IRect>{area}, r.out);
  return r;
}

// Opaque white clear on a 200 × 200 target unless given a size, so every area starts with one
// opaque clear instance.
Scene blank(int w = 200, int h = 200) {
  Scene s;
  s.Width = w, s.Height = h;
  s.Clear = {255, 255, 255, 255};
  return s;
}

// The scene only points at its atlases, so they are held here and must outlive any scene made by
// withGlyph.
struct atlasHolder {
  scene::Atlas mask{1, 32, 32};
  scene::Atlas color{4, 32, 32};
};

// One glyph run over Glyphs[0, 1). Only the Subpixel flag differs between the two uses, which is
// what picks the glyph class or the sub-pixel class.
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

// 4 × 4 pixels at 4 bytes each (64 bytes, rows of 16), all 255. Each call makes its own image,
// which the join and split cases rely on.
std::shared_ptr<scene::Image> picture() {
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  return scene::NewImage(4, 4, px, 16);
}

// Each scene holds one op, so exactly one batch follows the clear, and its Class is the class that
// op draws with.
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
  // ASSERT stops at the first case with a wrong batch count, since indexing batches()[0] would
  // then be meaningless.
  for (const Case& c : cases) {
    const Built b = build(c.make());
    ASSERT_EQ(b.batches().size(), 1u) << c.name;
    EXPECT_EQ(int(b.batches()[0].Class), int(c.want)) << c.name;
  }
}

// UseGeneral is called before Build. Batches are the clear plus the fill's batch, and the fill's
// batch must now report the general class instead of plain.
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

// Each scene differs from the first case in one thing: class, scissor, image, hole or clip mask.
// Each case checks whether that one difference splits the batch.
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
         // Three opaque fills with the same class and scissor, and nothing between them, land in
         // one batch.
         s.Ops = {fill({10, 10, 20, 20}), fill({40, 10, 20, 20}), fill({70, 10, 20, 20})};
         return s;
       },
       1},
      {"another class splits",
       [] {
         Scene s = blank();
         Op grad = fill({40, 10, 20, 20});
         grad.Opacity = 0.5f;
         // The middle fill is translucent, so its class is fill rather than plain. Plain, fill,
         // plain gives three batches.
         s.Ops = {fill({10, 10, 20, 20}), grad, fill({70, 10, 20, 20})};
         return s;
       },
       3},
      {"a whole-pixel clip changes the scissor",
       [] {
         Scene s = blank();
         // A whole-pixel clip only sets the scissor. The fills before, inside and after it differ
         // in scissor: 3 batches.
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
         // Same class, but a different image to sample, so the second image op starts a batch.
         s.Ops = {image(img1, 10), image(img2, 40)};
         return s;
       },
       2},
      {"holes never join",
       [] {
         Scene s = blank();
         Op h = fill({10, 10, 20, 20});
         h.Kind = scene::kHole;
         // The fill, then each hole alone: even two identical holes in a row stay separate.
         s.Ops = {fill({40, 10, 20, 20}), h, h};
         return s;
       },
       3},
      {"a masked clip splits",
       [] {
         Scene s = blank();
         Op turned = clip({-20, -20, 40, 40});
         turned.Transform = scene::Affine::Translate(60, 60).Mul(scene::Rotation(20));
         // The rotated clip cannot stay analytic, so it becomes a clip mask. The fill inside it
         // differs from the one before by mask: 2 batches.
         s.Ops = {fill({10, 10, 20, 20}), turned, fill({40, 40, 20, 20}), pop()};
         return s;
       },
       2},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.make()).batches().size(), c.batches) << c.name;
}

// Culled counts ops left out because an opaque fill drawn later covers them entirely.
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
         // The 10 × 10 square at 20,20 lies wholly inside the later opaque 50 × 50 fill at 10,10,
         // so it is culled.
         s.Ops = {fill({20, 20, 10, 10}), fill({10, 10, 50, 50})};
         return s;
       },
       1},
      {"partly outside",
       [] {
         Scene s = blank();
         // The square starts at x = 5, left of the covering fill's x = 10, so it is not wholly
         // hidden.
         s.Ops = {fill({5, 20, 10, 10}), fill({10, 10, 50, 50})};
         return s;
       },
       0},
      {"under a translucent fill",
       [] {
         Scene s = blank();
         // A later fill of alpha 128 lets the square show through, so nothing is culled.
         s.Ops = {fill({20, 20, 10, 10}), fill({10, 10, 50, 50}, {0, 0, 0, 128})};
         return s;
       },
       0},
      {"in the rounded corner of the later fill",
       [] {
         Scene s = blank();
         // The 6 × 6 square sits in the covering fill's rounded corner of radius 12, where that
         // fill does not reach, so it stays.
         s.Ops = {fill({10, 10, 6, 6}), fill({10, 10, 50, 50}, kRed, {12, 12, 12, 12})};
         return s;
       },
       0},
      {"a hole in between punches through",
       [] {
         Scene s = blank();
         Op h = fill({20, 20, 5, 5});
         h.Kind = scene::kHole;
         // A hole between the square and the covering fill blocks culling of the square.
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

// Cases sit on either side of kCoreMinPixels and of the 1/kCoreAreaDivisor share of the area.
TEST(BuilderTest, OpaqueCoresAtTheirThresholds) {
  struct Case {
    const char* name;
    IRect area;
    Rect fill;
    int cores;
  };
  // 64 × 64 = 4096 meets the pixel minimum and is the whole 64 × 64 area; 64 × 63 = 4032 is below
  // 4096, even though it is far above a quarter (1024). In the 256 × 256 area, a quarter is 65536
  // / 4 = 16384 = 128 × 128, while 128 × 127 = 16256 falls short. Both are above 4096 pixels.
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
    // Opaque instances: the clear alone gives 1, and the clear plus a core gives 2.
    for (const Batch& batch : b.out.Batches) opaque += batch.Opaque ? batch.Count : 0;
    EXPECT_EQ(opaque, c.cores > 0 ? 2u : 1u) << c.name;
  }
}

// The half-pixel offset and radius 16 leave blended edges all round. The core joins the clear's
// opaque batch, making a count of 2, and the four bands around it share one blended batch.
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

// Each case counts the clip masks needed when a translucent fill covering the target is drawn
// under the given clips.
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
    // One pop per pushed clip, so the clip stack is balanced.
    for (size_t i = 0; i < c.clips.size(); i++) s.Ops.push_back(pop());
    EXPECT_EQ(build(s).out.Masks.size(), c.masks) << c.name;
  }
}

// Trace: the 5 × 5 fill lies inside the opaque 80 × 80 fill drawn after it, so it is culled (1).
// That leaves clear, 80 × 80 fill, shadow and 120 fill: 4 instances. The shadow between the two
// fills splits them, giving 4 batches; plain is the clear plus the two fills, 3. The 80 × 80 fill
// has 6400 pixels, under a quarter of 40000 (10000), so it gets no core and only the clear is
// opaque.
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

// Each blurred image gets its own picture() source, so pictures made for different ops are never
// shared.
Op blurredImage(Rect r, float blur, scene::Affine t = {}) {
  Op op;
  op.Kind = scene::kImage;
  op.Rect = r;
  op.Image = picture();
  op.Blur = blur;
  op.Transform = t;
  return op;
}

// The expected box is the op's transformed rectangle rounded outward and cut to the target.
TEST(BuilderTest, BlurredImageIsItsPictureOverTheDeviceBox) {
  struct Case {
    const char* name;
    Op op;
    IRect box;  // expected device box of the picture
  };
  // Fractional case: 20.5 goes down to 20, 30.25 to 30, 84.5 up to 85 and 78.25 up to 79. Scaled:
  // 10 × 3 = 30 and 30 × 3 = 90 across, 10 × 2 = 20 and 30 × 2 = 60 down. Cut: 150 + 100 = 250 is
  // held at the target's 200.
  const std::vector<Case> cases = {
      {"plain", blurredImage({20, 30, 64, 48}, 8), {20, 30, 84, 78}},
      {"fractional edges", blurredImage({20.5f, 30.25f, 64, 48}, 4), {20, 30, 85, 79}},
      {"scaled", blurredImage({10, 10, 20, 20}, 6, scene::Affine::Scale(3, 2)), {30, 20, 90, 60}},
      {"translated",
       blurredImage({0, 0, 40, 40}, 8, scene::Affine::Translate(100, 50)),
       {100, 50, 140, 90}},
      {"cut by the target", blurredImage({150, 170, 100, 100}, 8), {150, 170, 200, 200}},
  };
  for (const Case& c : cases) {
    Scene s = blank();
    s.Ops = {c.op};
    const Built b = build(s);
    const std::vector<Batch> batches = b.batches();
    ASSERT_EQ(batches.size(), 1u) << c.name;
    ASSERT_EQ(batches[0].Count, 1u) << c.name;
    EXPECT_EQ(batches[0].Class, kClassImage) << c.name;
    ASSERT_EQ(b.out.Pictures.size(), 1u) << c.name;
    const scene::Image& pic = *b.out.Pictures[0];
    EXPECT_EQ(batches[0].Image, pic.id) << c.name;
    EXPECT_NE(pic.id, c.op.Image->id) << c.name;
    const Instance& in = b.out.Instances[batches[0].Start];
    EXPECT_EQ(uint8_t(in.Params[0]), kPartImage) << c.name;
    EXPECT_EQ(in.Transform0[3], 0) << c.name;  // drawn untransformed
    const Vec4 box{float(c.box.X0), float(c.box.Y0), float(c.box.X1 - c.box.X0),
                   float(c.box.Y1 - c.box.Y0)};
    EXPECT_EQ(in.Rect, box) << c.name;
    // The picture is the box reduced by the blur's factor (a partial last
    // block included), sampled over exactly the reduced size.
    const int f = scene::BackdropOf(s.Width, s.Height, Rect{}, c.op.Blur).Down;
    EXPECT_EQ(pic.W, (c.box.X1 - c.box.X0 + f - 1) / f) << c.name;
    EXPECT_EQ(pic.H, (c.box.Y1 - c.box.Y0 + f - 1) / f) << c.name;
    // UV is the box divided by the factor without rounding up, so a partial last block is sampled
    // only over the part the box covers.
    EXPECT_EQ(in.UV, (Vec4{0, 0, box[2] / f, box[3] / f})) << c.name;
  }
  // Off the target: nothing is drawn and nothing made.
  Scene s = blank();
  // x = 300 is past the 200-wide target, so the op reaches no area: no batch and no picture.
  s.Ops = {blurredImage({300, 20, 40, 40}, 8)};
  const Built b = build(s);
  EXPECT_TRUE(b.batches().empty());
  EXPECT_TRUE(b.out.Pictures.empty());
}

// A fill is placed first so the blurred op is s.Ops[1]. Opacity and tint are applied when drawing,
// so only the source version, placement or blur remake the picture.
TEST(BuilderTest, BlurredPictureIsKeptWhileItsOpIsUnchanged) {
  struct Case {
    const char* name;
    std::function<void(Op&)> change;
    bool remade;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](Op&) {}, false},
      {"opacity only", [](Op& op) { op.Opacity = 0.5f; }, false},
      {"tint only",
       [](Op& op) {
         op.Color = {255, 128, 0, 255};
       },
       false},
      {"source version", [](Op& op) { op.Image->version++; }, true},
      {"moved", [](Op& op) { op.Rect.X += 1; }, true},
      {"blur", [](Op& op) { op.Blur = 12; }, true},
  };
  for (const Case& c : cases) {
    Scene s = blank();
    s.Ops = {fill({0, 0, 10, 10}), blurredImage({20, 20, 64, 64}, 8)};
    Builder b;
    std::vector<IRect> bounds;
    const std::vector<IRect> areas{{0, 0, 200, 200}};
    BuildOutput first, second;
    scene::OpBounds(s, 1, bounds);
    b.Build(s, bounds, areas, first);
    ASSERT_EQ(first.Pictures.size(), 1u) << c.name;
    const std::shared_ptr<const scene::Image> was = first.Pictures[0];
    c.change(s.Ops[1]);
    // Bounds are recomputed after the change because moving the op moves its device box.
    scene::OpBounds(s, 1, bounds);
    b.Build(s, bounds, areas, second);
    ASSERT_EQ(second.Pictures.size(), 1u) << c.name;
    const scene::Image& now = *second.Pictures[0];
    // The same id either way, so the texture is replaced, not added.
    EXPECT_EQ(now.id, was->id) << c.name;
    // A remade picture keeps its id and steps its version by one. A kept one is the same object,
    // so its texture needs no new upload.
    EXPECT_EQ(now.version, c.remade ? was->version + 1 : was->version) << c.name;
    EXPECT_EQ(&now == was.get(), !c.remade) << c.name;
    EXPECT_EQ(second.Batches.back().Image, was->id) << c.name;
  }
  // A picture whose op left the scene is dropped: shown again, it is a new one.
  Scene s = blank();
  s.Ops = {blurredImage({20, 20, 64, 64}, 8)};
  Builder b;
  std::vector<IRect> bounds;
  const std::vector<IRect> areas{{0, 0, 200, 200}};
  BuildOutput out;
  scene::OpBounds(s, 1, bounds);
  b.Build(s, bounds, areas, out);
  ASSERT_EQ(out.Pictures.size(), 1u);
  const uint64_t id = out.Pictures[0]->id;
  // Building a scene without the op drops its picture, so drawing the op again makes a picture
  // with a new id.
  const Scene empty = blank();
  b.Build(empty, {}, areas, out);
  EXPECT_TRUE(out.Pictures.empty());
  b.Build(s, bounds, areas, out);
  ASSERT_EQ(out.Pictures.size(), 1u);
  EXPECT_NE(out.Pictures[0]->id, id);
}

// An NV12 frame of w × h whose every sample is 128.
std::shared_ptr<scene::Image> videoImage(int w, int h) {
  auto f = std::make_shared<scene::VideoFrame>();
  f->W = w, f->H = h;
  f->YUV = scene::VideoFrame::kBT709;
  f->Planes[0] = {std::vector<uint8_t>(size_t(w) * h, 128), w};
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  f->Planes[1] = {std::vector<uint8_t>(size_t(cw) * 2 * ch, 128), cw * 2};
  auto img = std::make_shared<scene::Image>();
  img->id = scene::NextImageID();
  img->version = 1;
  img->W = w, img->H = h;
  img->Surface = f;
  return img;
}

TEST(BuilderTest, VideoFramesAreDrawnFromTheirPlanes) {
  Scene s = blank();
  Op video;
  video.Kind = scene::kImage;
  video.Rect = {10, 10, 60, 40};
  video.Image = videoImage(9, 6);
  video.Src = {2, 1, 5, 4};
  Op broken = video;
  broken.Image = videoImage(9, 6);
  // The frame is copied before its chroma plane is cut short, so the first op's frame stays whole.
  auto frame = std::make_shared<scene::VideoFrame>(*broken.Image->Surface);
  frame->Planes[1].Pix.resize(4);  // shorter than its size announces
  broken.Image->Surface = frame;
  s.Ops = {video, broken};
  const Built b = build(s);
  const std::vector<Batch> batches = b.batches();
  ASSERT_EQ(batches.size(), 1u);  // the broken frame draws nothing
  EXPECT_EQ(batches[0].Class, kClassImage);
  EXPECT_EQ(batches[0].Image, video.Image->id);
  EXPECT_EQ(batches[0].Chroma, video.Image->id);
  const Instance& in = b.out.Instances[batches[0].Start];
  EXPECT_TRUE(uint32_t(in.Params[2]) & kFlagVideo);
  EXPECT_EQ(in.Grad, (Vec4{2, 1, 6, 4}));    // luma samples of the source rectangle
  EXPECT_EQ(in.Border, (Vec4{1, 0, 3, 2}));  // chroma samples, at half the scale
  // 0.2126 and 0.0722 are the BT.709 red and blue luma weights, matching the frame's kBT709 colour
  // space.
  EXPECT_EQ(in.Inner, (Vec4{0.2126f, 0.0722f, 0, 0}));

  // Blurred, it is drawn through its picture; as a clip, by its shape.
  Op blurred = video;
  blurred.Blur = 6;
  Op clipped = clip({20, 20, 30, 30}, {5, 5, 5, 5});
  clipped.Image = video.Image;
  Scene t = blank();
  t.Ops = {blurred, clipped, fill({0, 0, 200, 200}), pop()};
  const Built c = build(t);
  ASSERT_EQ(c.out.Pictures.size(), 1u);
  EXPECT_EQ(c.batches()[0].Image, c.out.Pictures[0]->id);
  ASSERT_EQ(c.out.MaskInstances.size(), 1u);
  EXPECT_EQ(uint8_t(c.out.MaskInstances[0].Params[0]), kPartFill);
  EXPECT_EQ(c.out.MaskImages[0], 0u);
}

// The CPU per-pixel function answers zeros; only the GPU path is examined here.
std::array<float, 4> noPixel(const scene::EffectInput&, scene::Point) { return {}; }

// Two fields, a colour and a float, which give the two registers after the fixed ones checked
// below.
const scene::EffectUniform kTintFields[] = {{"Tint", scene::EffectUniform::kColor},
                                            {"Mix", scene::EffectUniform::kFloat}};
// The true flag makes this effect read the backdrop; kFlat does not, and kCPUOnly has no HLSL.
const scene::Effect kFrosted{"frosted", true, noPixel, "color = backdrop * Mix + Tint;",
                             kTintFields};
const scene::Effect kFlat{"flat", false, noPixel, "color = Tint;", kTintFields};
const scene::Effect kCPUOnly{"cpu-only", false, noPixel};

TEST(BuilderTest, EachEffectOpIsABatchOfItsOwn) {
  Scene s = blank();
  // Uniform words are 32-bit, so a float field is passed as its bit pattern.
  const uint32_t half = std::bit_cast<uint32_t>(0.5f);
  Op frosted = effectOp(s, &kFrosted, {20, 20, 60, 40}, {0x80402010u, half}, 6);
  Op flat = effectOp(s, &kFlat, {30, 30, 10, 10}, {0xff0000ffu});
  // The flat effect samples a picture in its second image slot, which sets its size register and
  // Textures[1].
  s.Effects[flat.Start].Images[1] = picture();
  Op noHLSL = effectOp(s, &kCPUOnly, {0, 0, 50, 50});
  Op instanced = effectOp(s, &kFlat, {0, 0, 50, 50});
  s.Effects[instanced.Start].Instances = 2;
  Op badWords = effectOp(s, &kFlat, {0, 0, 50, 50});
  // This op is left out too. Its effect, kFlat, was already reported for the instanced op, so the
  // log holds no line for it.
  s.Effects[badWords.Start].Uniforms = {0, 99};
  const scene::Effect wideFrost{"wide", true, noPixel, "color = backdrop;"};
  Op wide = effectOp(s, &wideFrost, {0, 0, 50, 50}, {}, 2000);
  s.Ops = {fill({0, 0, 10, 10}),
           frosted,
           flat,
           flat,
           fill({0, 0, 10, 10}),
           noHLSL,
           instanced,
           badWords,
           wide,
           fill({0, 0, 12, 12})};
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  const std::vector<IRect> areas{{0, 0, 200, 200}};
  Builder builder;
  Built b;
  ::testing::internal::CaptureStderr();
  // Two builds into one output: the log still has one line per effect, so reporting is once per
  // effect across frames.
  builder.Build(s, bounds, areas, b.out);
  builder.Build(s, bounds, areas, b.out);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Effects that cannot be drawn are left out, said once each.
  EXPECT_EQ(log,
            "weft: d3d11: effect \"cpu-only\" is not drawn: it has no HLSL\n"
            "weft: d3d11: effect \"flat\" is not drawn: instanced effects are drawn by the CPU "
            "renderer only\n"
            "weft: d3d11: effect \"wide\" is not drawn: its backdrop blur is wider than the "
            "shaders take\n");
  const std::vector<Batch> batches = b.batches();
  // fill, frosted, flat, flat, then the last two fills joined (nothing
  // drawn between them): effects neither join nor are joined.
  ASSERT_EQ(batches.size(), 5u);
  for (size_t k : {1u, 2u, 3u}) EXPECT_EQ(batches[k].Count, 1u) << k;
  EXPECT_EQ(batches[4].Count, 2u);
  // Effect is the op's Start plus one, so 0 marks a batch that draws no effect.
  EXPECT_EQ(batches[4].Effect, 0u);
  EXPECT_EQ(batches[1].Effect, frosted.Start + 1);
  EXPECT_EQ(batches[2].Effect, flat.Start + 1);
  // The two flat ops share one entry and so the same Shader index.
  ASSERT_EQ(b.out.Effects.size(), 2u);  // each effect compiled once
  EXPECT_EQ(b.out.Effects[batches[1].Shader - 1], &kFrosted);
  EXPECT_EQ(b.out.Effects[batches[2].Shader - 1], &kFlat);
  EXPECT_EQ(batches[3].Shader, batches[2].Shader);

  // The backdrop: read only by the effect that wants it, over what the CPU
  // renderer reads.
  EXPECT_TRUE(batches[1].Backdrop);
  EXPECT_FALSE(batches[2].Backdrop);
  EXPECT_EQ(batches[2].Capture, 0u);
  ASSERT_EQ(b.out.Backdrops.size(), 1u);
  ASSERT_EQ(batches[1].Capture, 1u);
  // bounds[1] is the frosted op's device box, since it is op 1 of s.Ops.
  const IRect box = bounds[1];
  const scene::Backdrop want = scene::BackdropOf(
      200, 200, Rect{float(box.X0), float(box.Y0), float(box.X1 - box.X0), float(box.Y1 - box.Y0)},
      6);
  const scene::Backdrop& got = b.out.Backdrops[0];
  EXPECT_EQ(got.Area, want.Area);
  EXPECT_EQ(got.Down, 2);
  EXPECT_EQ(got.Radius, want.Radius);

  // Registers: four image sizes, the backdrop's area and size, then the
  // fields.
  auto regs = [&](const Batch& batch) {
    return std::vector<Vec4>(b.out.Uniforms.begin() + batch.Uniforms[0],
                             b.out.Uniforms.begin() + batch.Uniforms[1]);
  };
  const std::vector<Vec4> fr = regs(batches[1]);
  ASSERT_EQ(fr.size(), kEffectFixedRegisters + 2);
  const float w = float(want.Area.X1 - want.Area.X0), h = float(want.Area.Y1 - want.Area.Y0);
  EXPECT_EQ(fr[4], (Vec4{float(want.Area.X0), float(want.Area.Y0), 2, 1}));
  EXPECT_EQ(fr[5], (Vec4{std::ceil(w / 2), std::ceil(h / 2), 0, 0}));
  // The tint word 0x80402010 is read from its low byte up: 0x10 = 16, 0x20 = 32, 0x40 = 64, 0x80 =
  // 128, each over 255.
  EXPECT_EQ(fr[6], (Vec4{16 / 255.f, 32 / 255.f, 64 / 255.f, 128 / 255.f}));
  EXPECT_EQ(fr[7], (Vec4{0.5f, 0, 0, 0}));
  const std::vector<Vec4> fl = regs(batches[2]);
  // Register 1 holds the size of the image in slot 1, the 4 × 4 picture.
  EXPECT_EQ(fl[1], (Vec4{4, 4, 0, 0}));
  EXPECT_EQ(fl[4], Vec4{});  // no backdrop
  EXPECT_EQ(batches[2].Textures,
            (std::array<uint64_t, 4>{0, s.Effects[flat.Start].Images[1]->id, 0, 0}));
  const Instance& in = b.out.Instances[batches[2].Start];
  EXPECT_EQ(uint8_t(in.Params[0]), kPartEffect);
  // The effect instance's UV is the op's rectangle, 30,30 sized 10 × 10.
  EXPECT_EQ(in.UV, (Vec4{30, 30, 10, 10}));
}

// Entries are separated by semicolons and only GpuPreference is read. 2 gives high performance and
// 1 power saving; 0, an unknown value such as 22, or an empty string give none.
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
