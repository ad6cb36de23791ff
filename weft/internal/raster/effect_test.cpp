// Tests of CPU effects, video frames and one-shot canvas drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "weft/internal/raster/backdrop.h"
#include "weft/internal/raster/pool.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/raster/test_scenes.h"
#include "weft/internal/raster/video.h"
#include "weft/internal/scene/geometry.h"

namespace weft::raster {
namespace {

using scene::Color;
using scene::IRect;
using scene::Op;
using scene::Rect;
using scene::Scene;

using testing::blank;
using testing::effectOp;
using testing::fillOp;

// B, G, R, A of a pixel.
std::array<int, 4> px(const Image& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A colour packed as R | G << 8 | B << 16 | A << 24, premultiplied, in 0..1.
std::array<float, 4> unpack(uint32_t w) {
  return {(w & 255) / 255.f, (w >> 8 & 255) / 255.f, (w >> 16 & 255) / 255.f,
          (w >> 24 & 255) / 255.f};
}

// The colour in the instance's first word, or else in the first uniform.
std::array<float, 4> solidEffect(const scene::EffectInput& in, scene::Point) {
  if (!in.Instance.empty()) return unpack(in.Instance[0]);
  return in.Uniforms.empty() ? std::array<float, 4>{} : unpack(in.Uniforms[0]);
}

// The backdrop with its colour inverted (an opaque result).
std::array<float, 4> invertEffect(const scene::EffectInput& in, scene::Point) {
  const std::array<float, 4> b = in.Backdrop(in.Device);
  return {b[3] - b[0], b[3] - b[1], b[3] - b[2], 1.f};
}

const scene::Effect kSolid{"solid", false, solidEffect};
const scene::Effect kInvert{"invert", true, invertEffect};
const scene::Effect kShaderOnly{"shader-only", false, nullptr};

OwnedImage render(const Scene& s) {
  OwnedImage img(int(s.Width), int(s.Height));
  Render(img.image, s);
  return img;
}

TEST(Effect, CPUPixelsAreBlendedWithShapeClipAndOpacity) {
  Scene s = blank(10, 4, {255, 255, 255, 255});
  // Opaque red from the uniforms over columns 0..3, clipped to columns 0..2.
  Op clip;
  clip.Kind = scene::kPushClip;
  clip.Rect = {0, 0, 3, 4};
  s.Ops.push_back(clip);
  s.Ops.push_back(effectOp(s, &kSolid, {0, 0, 4, 4}, {0xff0000ffu}));
  Op pop;
  pop.Kind = scene::kPopClip;
  s.Ops.push_back(pop);
  // Half-transparent blue at half opacity: a quarter of blue over white.
  Op half = effectOp(s, &kSolid, {4, 0, 2, 4}, {0x80800000u});
  half.Opacity = 0.5f;
  s.Ops.push_back(half);
  // Two instances, each translucent green: two blends in order.
  Op twice = effectOp(s, &kSolid, {6, 0, 2, 4});
  scene::EffectOp& e = s.Effects[twice.Start];
  e.Instances = 2;
  e.InstanceWords = 1;
  e.Instance = {uint32_t(s.Words.size()), uint32_t(s.Words.size() + 2)};
  s.Words.insert(s.Words.end(), {0x80008000u, 0x80008000u});
  s.Ops.push_back(twice);
  // An effect the CPU cannot run is skipped.
  s.Ops.push_back(effectOp(s, &kShaderOnly, {8, 0, 2, 4}));
  const OwnedImage img = render(s);
  EXPECT_EQ(px(img.image, 1, 1), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(px(img.image, 3, 1), (std::array<int, 4>{255, 255, 255, 255}));  // clipped away
  // white × (1 − 0.5 × 128/255) + blue 128/255 × 0.5
  EXPECT_EQ(px(img.image, 4, 1), (std::array<int, 4>{255, 191, 191, 255}));
  // Twice: red and blue 255 → 127 → 63; green stays 255.
  const auto t = px(img.image, 7, 2);
  EXPECT_NEAR(t[0], 63, 1);
  EXPECT_EQ(t[1], 255);
  EXPECT_NEAR(t[2], 63, 1);
  EXPECT_EQ(px(img.image, 9, 1), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(Effect, BadWordRangesDrawNothing) {
  Scene s = blank(4, 4);
  Op op = effectOp(s, &kSolid, {0, 0, 4, 4}, {0xff0000ffu});
  s.Effects[0].Uniforms = {0, 5};  // beyond Words
  s.Ops.push_back(op);
  Op inst = effectOp(s, &kSolid, {0, 0, 4, 4});
  s.Effects[1].Instances = 3, s.Effects[1].InstanceWords = 1;
  s.Effects[1].Instance = {0, 1};  // three instances announced, one word given
  s.Ops.push_back(inst);
  Op missing = op;
  missing.Start = 7;  // no such effect
  s.Ops.push_back(missing);
  const OwnedImage img = render(s);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(px(img.image, x, y)[3], 0);
}

TEST(Effect, ReadsExactlyWhatWasDrawnBeforeIt) {
  Scene s = blank(8, 8, {0, 0, 0, 255});
  s.Ops.push_back(fillOp({0, 0, 4, 8}, {200, 100, 50, 255}));
  s.Ops.push_back(fillOp({4, 0, 4, 8}, {10, 20, 30, 255}));
  s.Ops.push_back(effectOp(s, &kInvert, {2, 0, 4, 8}));
  s.Ops.push_back(fillOp({0, 6, 8, 2}, {0, 255, 0, 255}));  // drawn over the effect
  const OwnedImage img = render(s);
  EXPECT_EQ(px(img.image, 1, 1), (std::array<int, 4>{50, 100, 200, 255}));  // untouched
  EXPECT_EQ(px(img.image, 3, 1), (std::array<int, 4>{205, 155, 55, 255}));  // inverted red side
  EXPECT_EQ(px(img.image, 5, 1), (std::array<int, 4>{225, 235, 245, 255}));
  EXPECT_EQ(px(img.image, 6, 1), (std::array<int, 4>{30, 20, 10, 255}));
  EXPECT_EQ(px(img.image, 3, 7), (std::array<int, 4>{0, 255, 0, 255}));
}

// A busy scene with a blurred-backdrop effect in the middle of its list.
Scene frosted(int w, int h) {
  Scene s = blank(w, h, {240, 240, 240, 255});
  for (int i = 0; i < 30; i++) {
    const float x = float((i * 41) % (w - 80)), y = float((i * 67) % (h - 80));
    s.Ops.push_back(fillOp({x, y, 80, 70}, {uint8_t(i * 8), uint8_t(255 - i * 8), 90, 255}));
  }
  s.Ops.push_back(effectOp(s, &kInvert, {40, 60, float(w - 80), float(h - 120)}, {}, 6));
  s.Ops.push_back(fillOp({0, 0, 30, 30}, {0, 0, 0, 255}));
  return s;
}

TEST(Effect, BlurredBackdropSpansBandsAndDamage) {
  const int w = 520, h = 520;  // large enough for two band workers
  Scene s = frosted(w, h);
  Renderer r;
  r.Render(s);
  if (Processors() > 1) {
    EXPECT_GT(r.drawer().LastWorkers(), 1);
  }
  // Reference: the ops before the effect, blurred with the backdrop rules,
  // inverted inside the effect's box, then the last fill.
  Scene before = s;
  before.Ops.resize(30);
  OwnedImage ref = render(before);
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  const IRect box = bounds[30];
  const scene::Backdrop bd = scene::BackdropOf(
      w, h, Rect{float(box.X0), float(box.Y0), float(box.X1 - box.X0), float(box.Y1 - box.Y0)}, 6);
  EXPECT_EQ(bd.Down, 2);
  EXPECT_EQ(bd.Radius, 9);
  scene::BackdropPixels behind;
  BlurDown(ref.image, bd.Area, bd, behind);
  scene::EffectInput in;
  in.Behind = &behind;
  for (int y = box.Y0; y < box.Y1; y++)
    for (int x = box.X0; x < box.X1; x++) {
      in.Device = {x + 0.5f, y + 0.5f};
      const std::array<float, 4> c = invertEffect(in, in.Device);
      uint8_t* d = ref.image.At(x, y);
      d[0] = toByte(c[2]), d[1] = toByte(c[1]), d[2] = toByte(c[0]), d[3] = toByte(c[3]);
    }
  Scene last = blank(w, h);
  last.Ops = {s.Ops.back()};
  Over(ref.image, last);
  for (int y = 0; y < h; y++)
    ASSERT_EQ(std::memcmp(r.Target().Row(y), ref.image.Row(y), size_t(w) * 4), 0) << "row " << y;
  // A change under the effect near its edge: the damage grows to everything
  // the effect reads and the redraw equals a full render.
  Scene t = s;
  t.Ops[5].Color = {255, 0, 255, 255};
  r.Render(t);
  const OwnedImage full = render(t);
  for (int y = 0; y < h; y++)
    ASSERT_EQ(std::memcmp(r.Target().Row(y), full.image.Row(y), size_t(w) * 4), 0) << "row " << y;
}

TEST(Effect, BackdropBlurSmoothsAnEdge) {
  // Black left half, white right half, inverted through a blur of 4.
  Scene s = blank(64, 8, {255, 255, 255, 255});
  s.Ops.push_back(fillOp({0, 0, 32, 8}, {0, 0, 0, 255}));
  s.Ops.push_back(effectOp(s, &kInvert, {0, 0, 64, 8}, {}, 4));
  const OwnedImage img = render(s);
  // Far from the edge the colours are exact (inverted); across it a
  // monotone ramp, symmetric about the edge.
  EXPECT_EQ(px(img.image, 2, 4)[0], 255);
  EXPECT_EQ(px(img.image, 61, 4)[0], 0);
  for (int x = 20; x < 44; x++) EXPECT_GE(px(img.image, x, 4)[0], px(img.image, x + 1, 4)[0]) << x;
  EXPECT_GT(px(img.image, 30, 4)[0], 128);
  EXPECT_LT(px(img.image, 30, 4)[0], 250);
  EXPECT_NEAR(px(img.image, 30, 4)[0] + px(img.image, 33, 4)[0], 255, 3);
}

// Video frames.

scene::VideoFrame uniformFrame(int w, int h, uint8_t y, uint8_t cb, uint8_t cr, uint8_t matrix,
                               bool full) {
  scene::VideoFrame f;
  f.W = w, f.H = h, f.YUV = matrix, f.FullRange = full;
  f.Planes[0].Stride = w + 3;  // padded rows
  f.Planes[0].Pix.assign(size_t(f.Planes[0].Stride) * h, y);
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  f.Planes[1].Stride = cw * 2 + 2;
  f.Planes[1].Pix.resize(size_t(f.Planes[1].Stride) * ch);
  for (size_t i = 0; i + 1 < f.Planes[1].Pix.size(); i += 2)
    f.Planes[1].Pix[i] = cb, f.Planes[1].Pix[i + 1] = cr;
  return f;
}

Op videoOp(std::shared_ptr<const scene::VideoFrame> f, Rect dst) {
  auto img = std::make_shared<scene::Image>();
  img->id = scene::NextImageID();
  img->version = 1;
  img->W = f->W, img->H = f->H;
  img->Surface = std::move(f);
  Op op;
  op.Kind = scene::kImage;
  op.Image = img;
  op.Rect = dst;
  return op;
}

TEST(Video, NV12ConvertsWithTheFramesMatrixAndRange) {
  using V = scene::VideoFrame;
  struct Case {
    uint8_t matrix;
    bool full;
    uint8_t y, cb, cr;
    int r, g, b;
  } cases[] = {
      {V::kBT601, false, 16, 128, 128, 0, 0, 0},   {V::kBT601, false, 235, 128, 128, 255, 255, 255},
      {V::kBT601, false, 81, 90, 240, 255, 0, 0},  {V::kBT601, false, 145, 54, 34, 0, 255, 0},
      {V::kBT601, false, 41, 240, 110, 0, 0, 255}, {V::kBT709, false, 63, 102, 240, 255, 0, 0},
      {V::kBT709, false, 173, 42, 26, 0, 255, 0},  {V::kBT709, false, 32, 240, 118, 0, 0, 255},
      {V::kBT601, true, 76, 85, 255, 255, 0, 0},   {V::kBT601, true, 150, 44, 21, 0, 255, 0},
      {V::kBT709, true, 54, 99, 255, 255, 0, 0},   {V::kBT709, true, 182, 30, 12, 0, 255, 0},
      {V::kBT709, true, 0, 128, 128, 0, 0, 0},     {V::kBT709, true, 255, 128, 128, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "matrix " << int(c.matrix) << " full " << c.full << " Y "
                                      << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr));
    Scene s = blank(6, 4);
    s.Ops = {videoOp(std::make_shared<V>(uniformFrame(3, 2, c.y, c.cb, c.cr, c.matrix, c.full)),
                     {0, 0, 6, 4})};
    const OwnedImage img = render(s);
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {5, 3}}) {
      const auto p = px(img.image, x, y);
      EXPECT_NEAR(p[2], c.r, 2);
      EXPECT_NEAR(p[1], c.g, 2);
      EXPECT_NEAR(p[0], c.b, 2);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(Video, ChromaIsSharedByTwoByTwoBlocksAndSourceSelectsPart) {
  // 4 × 2 frame, BT.601 video range: left block red, right block blue.
  scene::VideoFrame f = uniformFrame(4, 2, 81, 90, 240, scene::VideoFrame::kBT601, false);
  f.Planes[0].Pix[2] = f.Planes[0].Pix[3] = 41;
  f.Planes[0].Pix[size_t(f.Planes[0].Stride) + 2] =
      f.Planes[0].Pix[size_t(f.Planes[0].Stride) + 3] = 41;
  f.Planes[1].Pix[2] = 240, f.Planes[1].Pix[3] = 110;
  auto frame = std::make_shared<const scene::VideoFrame>(f);
  Scene s = blank(8, 4);
  Op nearest = videoOp(frame, {0, 0, 8, 2});
  nearest.Pixelated = true;
  Op smooth = videoOp(frame, {0, 2, 8, 2});
  s.Ops = {nearest, smooth};
  const OwnedImage img = render(s);
  for (int x = 0; x < 4; x++) EXPECT_NEAR(px(img.image, x, 0)[2], 255, 2) << x;  // red
  for (int x = 4; x < 8; x++) EXPECT_NEAR(px(img.image, x, 1)[0], 255, 2) << x;  // blue
  // Bilinear: the outer columns keep their colours, the middle two mix.
  EXPECT_NEAR(px(img.image, 0, 3)[2], 255, 2);
  EXPECT_NEAR(px(img.image, 7, 3)[0], 255, 2);
  const auto m = px(img.image, 3, 3), n = px(img.image, 4, 3);
  EXPECT_GT(m[2], m[0]);  // more red than blue left of the middle
  EXPECT_GT(n[0], n[2]);
  EXPECT_GT(m[0], 20);
  // Src picks the right half only: everything blue.
  Scene part = blank(4, 4);
  Op right = videoOp(frame, {0, 0, 4, 4});
  right.Src = {2, 0, 2, 2};
  part.Ops = {right};
  const OwnedImage p = render(part);
  for (int x = 0; x < 4; x++) EXPECT_NEAR(px(p.image, x, 1)[0], 255, 2) << x;
  for (int x = 0; x < 4; x++) EXPECT_NEAR(px(p.image, x, 1)[2], 0, 2) << x;
  // As a soft clip a video frame is opaque: the clip is its rectangle.
  Scene clipped = blank(4, 4);
  Op push = videoOp(frame, {0, 0, 2, 4});
  push.Kind = scene::kPushClip;
  clipped.Ops = {push, fillOp({0, 0, 4, 4}, {0, 255, 0, 255})};
  const OwnedImage c = render(clipped);
  EXPECT_EQ(px(c.image, 1, 1), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(px(c.image, 3, 1)[3], 0);
}

TEST(Video, FramesWithShortPlanesDrawNothing) {
  scene::VideoFrame f = uniformFrame(4, 4, 128, 128, 128, scene::VideoFrame::kBT601, false);
  scene::VideoFrame shortLuma = f, shortChroma = f, narrow = f, odd = f;
  shortLuma.Planes[0].Pix.resize(10);
  shortChroma.Planes[1].Pix.resize(5);
  narrow.Planes[0].Stride = 2;
  odd.Format = 9;
  for (const scene::VideoFrame& bad : {shortLuma, shortChroma, narrow, odd}) {
    EXPECT_FALSE(VideoUsable(bad));
    Scene s = blank(4, 4);
    s.Ops = {videoOp(std::make_shared<scene::VideoFrame>(bad), {0, 0, 4, 4})};
    EXPECT_EQ(px(render(s).image, 2, 2)[3], 0);
  }
  EXPECT_TRUE(VideoUsable(f));
}

TEST(Canvas, OneShotRenderDrawsNestedCanvasesFirst) {
  // inner (green) is shown by middle, which is shown by the scene.
  auto inner = std::make_shared<Scene>(blank(2, 2, {0, 255, 0, 255}));
  auto innerImg = scene::NewImage(1, 1, {}, 4);
  innerImg->Scene = inner;
  auto middle = std::make_shared<Scene>(blank(4, 4, {0, 0, 255, 255}));
  Op showInner;
  showInner.Kind = scene::kImage;
  showInner.Image = innerImg;
  showInner.Rect = {0, 0, 2, 4};
  middle->Ops = {showInner};
  auto middleImg = scene::NewImage(1, 1, {}, 4);
  middleImg->Scene = middle;
  Scene s = blank(8, 8);
  Op show;
  show.Kind = scene::kImage;
  show.Image = middleImg;
  show.Rect = {0, 0, 8, 8};
  s.Ops = {show};
  OwnedImage img(8, 8);
  Render(img.image, s);
  EXPECT_EQ(px(img.image, 1, 4), (std::array<int, 4>{0, 255, 0, 255}));  // inner's green
  EXPECT_EQ(px(img.image, 6, 4), (std::array<int, 4>{255, 0, 0, 255}));  // middle's blue
  EXPECT_EQ(middleImg->W, 4);
  EXPECT_GT(innerImg->version, 1u);
  // Over draws canvases too, keeping what is below.
  Scene over = blank(8, 8);
  Op corner = show;
  corner.Rect = {0, 0, 4, 4};
  over.Ops = {corner};
  inner->Clear = {255, 0, 0, 255};
  Over(img.image, over);
  EXPECT_EQ(px(img.image, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));  // inner, now red
  EXPECT_EQ(px(img.image, 6, 6), (std::array<int, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace weft::raster
