/*
 * Tests Differ and OpBounds on small scenes of solid boxes. Each frame goes through diff(), which
 * runs Diff and then Remember, the order a renderer uses per frame. Expected damage is worked out
 * from the ops' rounded-out bounds. Separate cases cover damage merging, full-frame triggers,
 * atlas and image changes, stop comparison and backdrop growth.
 */
#include "weft/internal/scene/differ.h"

#include <gtest/gtest.h>

namespace weft::scene {
namespace {

// Sets only the rect and colour; everything else keeps the Op defaults.
Op box(float x, float y, float w, float h, Color c = {200, 10, 10, 255}) {
  Op op;
  op.Rect = {x, y, w, h};
  op.Color = c;
  return op;
}

// A 400x300 frame: a full-size background box and three 80x30 boxes at x 10, 100 and 200.
Scene frame() {
  Scene s;
  s.Width = 400, s.Height = 300;
  s.Clear = {255, 255, 255, 255};
  s.Ops = {box(0, 0, 400, 300, {240, 240, 240, 255}), box(10, 10, 80, 30), box(100, 10, 80, 30),
           box(200, 10, 80, 30)};
  return s;
}

// Copies the damage because the span from Diff is valid only until the next call, and Remember
// runs right after.
std::vector<IRect> diff(Differ& d, const Scene& s, bool* ok = nullptr) {
  Differ::Result r = d.Diff(s);
  if (ok) *ok = r.ok;
  std::vector<IRect> out(r.damage.begin(), r.damage.end());
  d.Remember(s);
  return out;
}

// The first Diff has nothing remembered, so it answers not ok; an identical second frame is ok
// with no damage.
TEST(Differ, FirstFrameIsFullAndIdenticalFrameIsClean) {
  Differ d;
  bool ok = true;
  diff(d, frame(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(diff(d, frame(), &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(Differ, OneChangedOpDamagesItsBounds) {
  Differ d;
  diff(d, frame());
  Scene s = frame();
  s.Ops[2].Color = {0, 0, 255, 255};
  EXPECT_EQ(diff(d, s), (std::vector<IRect>{{100, 10, 180, 40}}));
  // A moved op damages where it was and where it is.
  Scene moved = s;
  moved.Ops[2].Rect.X = 150.5f;
  // The rect moves from 100..180 to 150.5..230.5, rounded out to 231; the old and new bounds
  // overlap and merge into 100..231.
  EXPECT_EQ(diff(d, moved), (std::vector<IRect>{{100, 10, 231, 40}}));
}

TEST(Differ, InsertionDamagesTheMiddleOfBothLists) {
  Differ d;
  diff(d, frame());
  Scene s = frame();
  s.Ops.insert(s.Ops.begin() + 2, box(300, 200, 20, 20));
  // Prefix: ops 0-1, suffix: ops 2-3 of the old list; the middle is just the
  // new op.
  EXPECT_EQ(diff(d, s), (std::vector<IRect>{{300, 200, 320, 220}}));
  // Replacing two ops by one damages both old ones and the new one.
  Scene t = frame();
  t.Ops.erase(t.Ops.begin() + 1, t.Ops.begin() + 3);
  t.Ops.insert(t.Ops.begin() + 1, box(50, 100, 10, 10));
  // Remembers the original frame again so t is diffed against it, not against s.
  diff(d, frame());
  std::vector<IRect> dmg = diff(d, t);
  IRect all;
  for (const IRect& r : dmg) all = all.Union(r);
  EXPECT_TRUE(all.Contains(IRect{10, 10, 180, 40}));
  EXPECT_TRUE(all.Contains(IRect{50, 100, 60, 110}));
}

TEST(Differ, NineSeparateAreasCollapseToTheirUnion) {
  std::vector<IRect> dmg;
  // Eight boxes 40 apart leave gaps of 35, more than the merge gap, so they stay separate. The
  // ninth exceeds kMaxDamage and all collapse to 0..285 by 0..105.
  for (int i = 0; i < 8; i++) AddDamage(dmg, IRect{i * 40, 0, i * 40 + 5, 5});
  EXPECT_EQ(dmg.size(), 8u);
  AddDamage(dmg, IRect{0, 100, 5, 105});
  EXPECT_EQ(dmg, (std::vector<IRect>{{0, 0, 285, 105}}));
  // Within 8 pixels merges; empty is ignored.
  std::vector<IRect> near;
  AddDamage(near, IRect{0, 0, 10, 10});
  // x 17 is within 8 pixels of 10, so this merges; the next rect has zero width and is ignored.
  AddDamage(near, IRect{17, 0, 20, 10});
  AddDamage(near, IRect{5, 5, 5, 9});
  EXPECT_EQ(near, (std::vector<IRect>{{0, 0, 20, 10}}));
}

TEST(Differ, SizeClearTextAndAtlasChangesForceFullFrames) {
  // Each case remembers a frame with a mask atlas, applies one change and reports Diff's ok flag.
  auto check = [](auto mutate) {
    Differ d;
    Atlas atlas(1, 64, 64);
    Scene s = frame();
    s.MaskAtlas = &atlas;
    diff(d, s);
    Scene t = s;
    mutate(t, atlas);
    bool ok = true;
    diff(d, t, &ok);
    return ok;
  };
  EXPECT_TRUE(check([](Scene&, Atlas&) {}));
  EXPECT_FALSE(check([](Scene& t, Atlas&) { t.Width = 401; }));
  EXPECT_FALSE(check([](Scene& t, Atlas&) { t.Clear.A = 0; }));
  EXPECT_FALSE(check([](Scene& t, Atlas&) { t.Text.Contrast = 0.5f; }));
  EXPECT_FALSE(check([](Scene&, Atlas& a) { a.Reset(); }));
}

TEST(Differ, GlyphsInChangedAtlasAreasAndNewImageVersionsDamage) {
  Differ d;
  d.Reach = 1;
  Atlas atlas(1, 64, 64);
  Scene s = frame();
  s.MaskAtlas = &atlas;
  // Two 8-wide glyphs at x 20 and 28, whose atlas areas span u 0..8 and 9..17.
  s.Glyphs = {Glyph{.X = 20, .Y = 50, .W = 8, .H = 10, .U = 0, .V = 0, .UW = 8, .VH = 10},
              Glyph{.X = 28, .Y = 50, .W = 8, .H = 10, .U = 9, .V = 0, .UW = 8, .VH = 10}};
  Op run;
  run.Kind = kGlyphs;
  run.Start = 0, run.End = 2;
  auto img = NewImage(2, 2, {}, 8);
  Op pic = box(300, 100, 20, 20);
  pic.Kind = kImage;
  pic.Image = img;
  s.Ops.push_back(run);
  s.Ops.push_back(pic);
  diff(d, s);
  EXPECT_TRUE(diff(d, s).empty());
  // Another glyph's pixels elsewhere in the atlas: no damage.
  uint8_t px[4] = {};
  // 40,40 lies outside both glyph areas.
  atlas.Put(40, 40, 2, 2, px, 2);
  EXPECT_TRUE(diff(d, s).empty());
  // The second glyph's pixels: its run's bounds grown by Reach.
  atlas.Put(9, 0, 2, 2, px, 2);
  // The run's glyph boxes cover 20..36 by 50..60; Reach 1 grows that by one pixel on each side.
  EXPECT_EQ(diff(d, s), (std::vector<IRect>{{19, 49, 37, 61}}));
  // A new version alone, with the same image pointer, damages the image op.
  img->version++;
  EXPECT_EQ(diff(d, s), (std::vector<IRect>{{300, 100, 320, 120}}));
}

TEST(Differ, StopsCompareByContentAndBadIndicesCompareChanged) {
  Differ d;
  Scene s = frame();
  s.Stops = {Stop{{1, 2, 3, 255}, 0}, Stop{{4, 5, 6, 255}, 1}};
  s.Ops[1].Paint = kLinearStops;
  s.Ops[1].Stops = {0, 2};
  diff(d, s);
  Scene moved = s;  // the same stops at other indices
  moved.Stops.insert(moved.Stops.begin(), Stop{{9, 9, 9, 255}, 0});
  moved.Ops[1].Stops = {1, 3};
  // The two stops moved up by one index but their content is equal, so nothing is damaged.
  EXPECT_TRUE(diff(d, moved).empty());
  Scene bad = moved;
  // End 30 runs past the three stops, so range() fails and the op compares changed, damaging its
  // rect 10..90 by 10..40.
  bad.Ops[1].Stops = {1, 30};
  EXPECT_EQ(diff(d, bad), (std::vector<IRect>{{10, 10, 90, 40}}));
}

TEST(Differ, BackdropReadersGrowDamageOverTheAreaTheyRead) {
  static const Effect frosted{"frosted", true};
  Scene s = frame();
  s.Effects.push_back(EffectOp{.Effect = &frosted, .Blur = 6});
  Op fx = box(150, 150, 40, 40);
  fx.Kind = kEffect;
  s.Ops.push_back(fx);
  Differ d;
  // Diff fills the bounds that AddBackdrops reads.
  d.Diff(s);
  // Blur 6: factor 2, radius 9, so the area read reaches 2 + 18 = 20 px out.
  std::vector<IRect> damage = d.AddBackdrops(s, {{100, 100, 160, 160}});
  EXPECT_EQ(damage, (std::vector<IRect>{{100, 100, 210, 210}}));
  // Damage that does not touch the area, or already holds it, stays.
  EXPECT_EQ(d.AddBackdrops(s, {{0, 0, 10, 10}}), (std::vector<IRect>{{0, 0, 10, 10}}));
  EXPECT_EQ(d.AddBackdrops(s, {{0, 0, 300, 300}}), (std::vector<IRect>{{0, 0, 300, 300}}));
}

TEST(OpBounds, ShadowsClipsAndTransforms) {
  Scene s = frame();
  s.Ops.clear();
  Op clip = box(0, 0, 50, 50);
  clip.Kind = kPushClip;
  Op inside = box(40, 40, 30, 30);
  Op pop;
  pop.Kind = kPopClip;
  Op shadow = box(100, 100, 20, 20);
  shadow.Kind = kShadow;
  shadow.Blur = 4;  // σ 2, reach 6 plus one pixel of rounding
  Op rotated = box(0, 0, 10, 20);
  rotated.Transform = Affine::Translate(200, 200).Mul(Rotation(90));
  Op run;  // a run that starts past the first glyph
  run.Kind = kGlyphs;
  run.Start = 1, run.End = 2;
  s.Glyphs = {Glyph{.X = 0, .Y = 0, .W = 5, .H = 5}, Glyph{.X = 300, .Y = 10, .W = 6, .H = 8}};
  s.Ops = {clip, inside, pop, shadow, rotated, run};
  std::vector<IRect> b;
  // Reach 1 grows the run's only glyph, 300,10 sized 6x8, to 299..307 by 9..19; glyph 0 lies
  // outside the run.
  OpBounds(s, 1, b);
  EXPECT_EQ(b[5], (IRect{299, 9, 307, 19}));
  EXPECT_EQ(b[0], (IRect{0, 0, 50, 50}));
  // The box 40..70 is cut by the pushed 0..50 clip.
  EXPECT_EQ(b[1], (IRect{40, 40, 50, 50}));
  EXPECT_EQ(b[3], (IRect{93, 93, 127, 127}));
  // Rotating the 10x20 box by 90 degrees and translating to 200,200 lands it at x 180..200, y
  // 200..210.
  EXPECT_EQ(b[4], (IRect{180, 200, 200, 210}));
}

}  // namespace
}  // namespace weft::scene
