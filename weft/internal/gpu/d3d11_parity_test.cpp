// Pixel parity: the rasteriser's golden scenes, and a few scenes for what
// only the GPU path treats specially (clip masks, transformed and coloured
// glyphs, sub-pixel glyphs, opacity, blurred images, custom effects, video
// frames), drawn by the Direct3D 11 renderer into
// an offscreen target, read back and compared with the CPU rasteriser
// (parity_check.h: the comparison and why its tolerance is what it is; on
// Wine's software driver these scenes reach 2 and 0.005 %).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "weft/internal/gpu/parity_check.h"
#include "weft/internal/raster/golden_scenes.h"
#include "weft/internal/raster/test_scenes.h"
#include "weft/internal/scene/differ.h"
#include "weft/internal/scene/text_coverage.h"

namespace weft::gpu {
namespace {

using raster::testing::effectOp;
using raster::testing::fillOp;
using raster::testing::GoldenAtlases;
using scene::Color;
using scene::Op;
using scene::Rect;
using scene::Scene;
using testing::ParityTest;

std::array<float, 4> all(float r) { return {r, r, r, r}; }

Op push(Rect r, std::array<float, 4> radii = {}) {
  Op op = fillOp(r, {}, radii);
  op.Kind = scene::kPushClip;
  return op;
}

Op pop() {
  Op op;
  op.Kind = scene::kPopClip;
  return op;
}

struct extraAtlases {
  scene::Atlas mask{1, 64, 64};
  scene::Atlas color{4, 64, 64};
};

// Clip masks: crossing rounded clips, a rotated clip, a soft mask by paint.
Scene masks() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {250, 248, 240, 255};
  s.Ops = {push({10, 10, 90, 90}, all(30)), push({50, 40, 90, 90}, all(30)),
           fillOp({0, 0, 240, 160}, {20, 120, 200, 255}), pop(), pop()};
  Op turned = push({-30, -20, 60, 40}, all(8));
  turned.Transform = scene::Affine::Translate(190, 50).Mul(scene::Rotation(25));
  s.Ops.push_back(turned);
  Op inside = fillOp({140, 10, 100, 80}, {200, 60, 20, 255});
  inside.Paint = scene::kLinear;
  inside.Color2 = {20, 20, 20, 255};
  inside.Gradient = {140, 10, 240, 90};
  s.Ops.push_back(inside);
  s.Ops.push_back(pop());
  Op soft = push({20, 110, 200, 40}, all(10));
  soft.Paint = scene::kLinear;
  soft.Color = {0, 0, 0, 255};
  soft.Color2 = {0, 0, 0, 0};
  soft.Gradient = {20, 0, 220, 0};
  s.Ops.push_back(soft);
  s.Ops.push_back(fillOp({0, 100, 240, 60}, {120, 20, 160, 255}));
  s.Ops.push_back(pop());
  return s;
}

// Opacity, tinted and rounded images, glyphs in colour, sub-pixel and
// rotated.
Scene layers(extraAtlases& a) {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {255, 255, 255, 255};
  Op half = fillOp({10, 10, 80, 60}, {30, 140, 60, 255}, all(12));
  half.Opacity = 0.5f;
  half.Border = all(3);
  half.BorderColor = {0, 0, 0, 255};
  s.Ops.push_back(half);
  Op over = fillOp({50, 40, 80, 60}, {200, 40, 40, 255}, all(30));
  over.Opacity = 0.6f;
  over.Continuous = true;
  s.Ops.push_back(over);
  std::vector<uint8_t> px(6 * 6 * 4);
  for (int i = 0; i < 36; i++) {
    px[i * 4 + 0] = uint8_t(i * 7);
    px[i * 4 + 1] = uint8_t(255 - i * 7);
    px[i * 4 + 2] = 128;
    px[i * 4 + 3] = 255;
  }
  Op img;
  img.Kind = scene::kImage;
  img.Image = scene::NewImage(6, 6, px, 24);
  img.Rect = {150, 10, 70, 50};
  img.Radii = all(14);
  img.Color = {255, 200, 100, 255};
  img.Opacity = 0.7f;
  s.Ops.push_back(img);
  // Glyph images: a soft disc in the mask atlas; a coloured square and
  // three-coverage stripes in the colour atlas.
  std::vector<uint8_t> disc(16 * 16), colored(16 * 16 * 4), sub(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const float d = std::hypot(x + 0.5f - 8, y + 0.5f - 8);
      disc[y * 16 + x] = uint8_t(std::clamp(7 - d, 0.f, 1.f) * 255);
      uint8_t* c = &colored[(y * 16 + x) * 4];
      c[0] = uint8_t(x * 16), c[1] = uint8_t(y * 16), c[2] = 100, c[3] = 255;
      uint8_t* q = &sub[(y * 16 + x) * 4];
      q[0] = uint8_t((x % 3 == 0) * 255), q[1] = uint8_t((x % 3 == 1) * 200), q[2] = 120,
      q[3] = 255;
    }
  auto m = a.mask.alloc(false, 16, 16);
  a.mask.Put(m.x, m.y, 16, 16, disc.data(), 16);
  auto c = a.color.alloc(false, 16, 16);
  a.color.Put(c.x, c.y, 16, 16, colored.data(), 64);
  auto q = a.color.alloc(false, 16, 16);
  a.color.Put(q.x, q.y, 16, 16, sub.data(), 64);
  s.MaskAtlas = &a.mask;
  s.ColorAtlas = &a.color;
  s.Text.GammaRatios = scene::GammaRatios(1.8f);
  s.Text.Contrast = 0.5f;
  s.Text.SubpixelContrast = 0.25f;
  auto glyph = [](float x, float y, scene::Atlas::Allocation at, Color col) {
    scene::Glyph g;
    g.X = x, g.Y = y, g.W = 16, g.H = 16;
    g.U = uint16_t(at.x), g.V = uint16_t(at.y), g.UW = 16, g.VH = 16;
    g.Color = col;
    return g;
  };
  scene::Glyph plain = glyph(20, 110, m, {20, 20, 20, 255});
  scene::Glyph thin = glyph(40, 110, m, {250, 250, 250, 255});
  thin.Thin = true;
  scene::Glyph col = glyph(60, 110, c, {0, 0, 0, 200});
  col.Colored = true;
  scene::Glyph subpixel = glyph(80, 110, q, {30, 30, 90, 255});
  subpixel.Subpixel = true;
  scene::Glyph turned = glyph(-8, -8, m, {160, 0, 80, 255});
  turned.Transform = scene::Affine::Translate(130, 118).Mul(scene::Rotation(40));
  s.Glyphs = {plain, thin, col, subpixel, turned};
  s.Ops.push_back(fillOp({36, 106, 24, 24}, {10, 10, 10, 255}));  // behind the thin glyph
  Op run;
  run.Kind = scene::kGlyphs;
  run.Start = 0, run.End = 5;
  s.Ops.push_back(run);
  return s;
}

// Blurred images, each drawn through its pre-blurred picture: plain,
// scaled, translated by a fraction, rounded, tinted and translucent, and cut by the
// target's edge. The picture has sharp stripes, so a wrong factor, box or
// source size moves whole ramps.
Scene blurred() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {240, 240, 255, 255};
  std::vector<uint8_t> px(12 * 12 * 4);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++) {
      uint8_t* p = &px[size_t(y * 12 + x) * 4];
      const bool dark = (x / 3 + y / 4) % 2 == 0;
      p[0] = dark ? 20 : 250, p[1] = uint8_t(x * 20), p[2] = dark ? 200 : 40, p[3] = 255;
    }
  const std::shared_ptr<scene::Image> stripes = scene::NewImage(12, 12, px, 48);
  auto image = [&](Rect r, float blur) {
    Op op;
    op.Kind = scene::kImage;
    op.Image = stripes;
    op.Rect = r;
    op.Blur = blur;
    return op;
  };
  s.Ops.push_back(image({10, 10, 60, 60}, 6));
  Op scaled = image({0, 0, 30, 20}, 10);
  scaled.Transform = scene::Affine::Translate(90, 10).Mul(scene::Affine::Scale(2.5f, 3));
  s.Ops.push_back(scaled);
  Op moved = image({0, 0, 50, 40}, 4);
  moved.Transform = scene::Affine::Translate(20.5f, 95.25f);
  s.Ops.push_back(moved);
  Op soft = image({100, 90, 70, 50}, 8);
  soft.Radii = all(16);
  soft.Opacity = 0.6f;
  soft.Color = {255, 220, 160, 255};  // a tint
  s.Ops.push_back(soft);
  s.Ops.push_back(image({200, 100, 80, 80}, 12));  // past the right and bottom edges
  return s;
}

// Custom effects with both a CPU function and HLSL.
std::array<float, 4> unpackColor(uint32_t w) {
  return {(w & 255) / 255.f, (w >> 8 & 255) / 255.f, (w >> 16 & 255) / 255.f,
          (w >> 24 & 255) / 255.f};
}

// A tint over the blurred backdrop: backdrop × Mix + Tint.
std::array<float, 4> frostedPixel(const scene::EffectInput& in, scene::Point) {
  const std::array<float, 4> b = in.Backdrop(in.Device);
  const std::array<float, 4> t = unpackColor(in.Uniforms[0]);
  const float mix = std::bit_cast<float>(in.Uniforms[1]);
  return {b[0] * mix + t[0], b[1] * mix + t[1], b[2] * mix + t[2], b[3] * mix + t[3]};
}
const scene::EffectUniform kFrostedFields[] = {{"Tint", scene::EffectUniform::kColor},
                                               {"Mix", scene::EffectUniform::kFloat}};
const scene::Effect kFrosted{"frosted", true, frostedPixel, "color = backdrop * Mix + Tint;",
                             kFrostedFields};

// The first image, nearest texel over the op's rectangle, times Scale.
std::array<float, 4> imagedPixel(const scene::EffectInput& in, scene::Point local) {
  const scene::Image& img = *in.Effect->Images[0];
  const scene::Rect r = in.Op->Rect;
  const int x = std::clamp(int(std::floor((local.X - r.X) / r.W * img.W)), 0, img.W - 1);
  const int y = std::clamp(int(std::floor((local.Y - r.Y) / r.H * img.H)), 0, img.H - 1);
  const uint8_t* p = &img.Pix[(size_t(y) * img.W + x) * 4];
  std::array<float, 4> c;
  for (int k = 0; k < 4; k++)
    c[size_t(k)] = p[k] / 255.f * std::bit_cast<float>(in.Uniforms[size_t(k)]);
  return c;
}
const scene::EffectUniform kImagedFields[] = {{"Scale", scene::EffectUniform::kFloat4}};
const scene::Effect kImaged{
    "imaged", false, imagedPixel,
    "int ix = clamp((int)floor((local.x - OpRect.x) / OpRect.z * ImageSize0.x), 0,"
    "               (int)ImageSize0.x - 1);\n"
    "int iy = clamp((int)floor((local.y - OpRect.y) / OpRect.w * ImageSize0.y), 0,"
    "               (int)ImageSize0.y - 1);\n"
    "color = Image0.Load(int3(ix, iy, 0)) * Scale;",
    kImagedFields};

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// Sharp stripes and discs behind effects: a blur with the wrong factor,
// radius, weights or area moves whole ramps.
Scene effects() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {250, 250, 250, 255};
  for (int k = 0; k < 12; k++)
    s.Ops.push_back(
        fillOp({float(k * 20), 0, 10, 160}, {uint8_t(20 * k), 60, uint8_t(240 - 20 * k), 255}));
  s.Ops.push_back(fillOp({30, 30, 50, 50}, {250, 200, 0, 255}, all(25)));
  // Blur 6 (reduced by 2), rounded, translucent.
  Op soft = effectOp(s, &kFrosted, {20, 20, 60, 70}, {0x40201008u, bits(0.7f)}, 6);
  soft.Radii = all(16);
  soft.Opacity = 0.8f;
  s.Ops.push_back(soft);
  // Blur 12 (reduced by 4) past the target's edge, inside a rounded clip.
  s.Ops.push_back(push({130, 10, 120, 90}, all(20)));
  s.Ops.push_back(effectOp(s, &kFrosted, {140, 20, 120, 70}, {0x30003000u, bits(0.9f)}, 12));
  s.Ops.push_back(pop());
  // No blur: the backdrop as drawn, over what the first effect drew.
  s.Ops.push_back(effectOp(s, &kFrosted, {30, 60, 40, 30}, {0x00000000u, bits(1.f)}, 0));
  // An image read by the effect, moved by a fraction of a pixel.
  std::vector<uint8_t> px(5 * 4 * 4);
  for (int i = 0; i < 20; i++) {
    px[size_t(i) * 4 + 0] = uint8_t(i * 12);
    px[size_t(i) * 4 + 1] = uint8_t(200 - i * 9);
    px[size_t(i) * 4 + 2] = uint8_t((i % 3) * 100);
    px[size_t(i) * 4 + 3] = 255;
  }
  Op imaged = effectOp(s, &kImaged, {0, 0, 70, 40}, {bits(1), bits(0.8f), bits(0.6f), bits(1)}, 0);
  s.Effects[imaged.Start].Images[0] = scene::NewImage(5, 4, px, 20);
  imaged.Transform = scene::Affine::Translate(20.25f, 105.5f);
  imaged.Radii = all(6);
  s.Ops.push_back(imaged);
  return s;
}

// An NV12 frame of w × h with sharp luma and chroma edges.
std::shared_ptr<scene::Image> videoFrame(int w, int h, uint8_t matrix, bool fullRange) {
  auto f = std::make_shared<scene::VideoFrame>();
  f->W = w, f->H = h;
  f->YUV = matrix;
  f->FullRange = fullRange;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  f->Planes[0] = {std::vector<uint8_t>(size_t(w + 3) * h), w + 3};
  f->Planes[1] = {std::vector<uint8_t>(size_t(cw * 2 + 2) * ch), cw * 2 + 2};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      f->Planes[0].Pix[size_t(y) * f->Planes[0].Stride + x] = uint8_t(((x + y) % 3) * 100 + 10);
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) {
      uint8_t* c = &f->Planes[1].Pix[size_t(y) * f->Planes[1].Stride + size_t(x) * 2];
      c[0] = uint8_t(x % 2 ? 30 : 220);
      c[1] = uint8_t(y % 2 ? 40 : 200);
    }
  auto img = std::make_shared<scene::Image>();
  img->id = scene::NextImageID();
  img->version = 1;
  img->W = w, img->H = h;
  img->Surface = f;
  return img;
}

// Video frames: both matrices and ranges, bilinear and nearest, a source
// rectangle, a tint, rounded corners, a rotation and a blur.
Scene videos() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {255, 255, 255, 255};
  auto video = [](std::shared_ptr<scene::Image> img, Rect r) {
    Op op;
    op.Kind = scene::kImage;
    op.Image = std::move(img);
    op.Rect = r;
    return op;
  };
  s.Ops.push_back(video(videoFrame(9, 7, scene::VideoFrame::kBT601, false), {10, 10, 100, 70}));
  Op nearest = video(videoFrame(8, 6, scene::VideoFrame::kBT709, true), {120, 10, 110, 70});
  nearest.Pixelated = true;
  s.Ops.push_back(nearest);
  Op part = video(videoFrame(11, 9, scene::VideoFrame::kBT709, false), {10, 90, 90, 60});
  part.Src = {2.5f, 1, 6, 5};
  part.Radii = all(14);
  part.Color = {255, 200, 120, 255};
  part.Opacity = 0.7f;
  s.Ops.push_back(part);
  Op turned = video(videoFrame(7, 5, scene::VideoFrame::kBT601, true), {-30, -20, 60, 40});
  turned.Transform = scene::Affine::Translate(150, 120).Mul(scene::Rotation(20));
  s.Ops.push_back(turned);
  Op blurred = video(videoFrame(9, 7, scene::VideoFrame::kBT601, false), {190, 95, 45, 60});
  blurred.Blur = 4;
  s.Ops.push_back(blurred);
  return s;
}

TEST_F(ParityTest, GoldenScenes) {
  for (const auto& g : raster::testing::GoldenScenes()) {
    GoldenAtlases atlases;
    Check(g.name, g.make(atlases));
  }
}

TEST_F(ParityTest, ClipMasks) { Check("masks", masks()); }

TEST_F(ParityTest, BlurredImages) {
  const Scene s = blurred();
  Check("blurred", s);
  // Drawn again, the kept pictures and their textures give the same pixels.
  Check("blurred-again", s);
}

TEST_F(ParityTest, CustomEffects) {
  const Scene s = effects();
  Check("effects", s);
  // Drawn again over the last frame, with the shaders kept.
  Check("effects-again", s);
  // A stripe under the clipped effect changes: only the damage (grown by
  // the backdrop that effect reads) is redrawn over the last frame.
  Scene changed = s;
  changed.Ops[9].Color = {10, 200, 30, 255};
  scene::Differ differ;
  differ.Reach = 1;
  (void)differ.Diff(s);
  differ.Remember(s);
  const scene::Differ::Result r = differ.Diff(changed);
  ASSERT_TRUE(r.ok);
  const std::vector<scene::IRect> damage =
      differ.AddBackdrops(changed, std::vector<scene::IRect>(r.damage.begin(), r.damage.end()));
  ASSERT_EQ(damage.size(), 1u);
  ASSERT_LT(damage[0].Area(), changed.Width * changed.Height);  // a part of the frame
  Check("effects-damaged", changed, damage);
}

TEST_F(ParityTest, VideoFrames) {
  Scene s = videos();
  Check("videos", s);
  // The next frame of the first video: new samples, the next version.
  scene::Image& img = *s.Ops[0].Image;
  auto next = std::make_shared<scene::VideoFrame>(*img.Surface);
  for (uint8_t& y : next->Planes[0].Pix) y = uint8_t(255 - y);
  for (uint8_t& c : next->Planes[1].Pix) c = uint8_t(c / 2 + 60);
  img.Surface = next;
  img.version++;
  Check("videos-next", s);
}

TEST_F(ParityTest, AnEffectWhoseShaderDoesNotCompileIsLeftOutAndSaidOnce) {
  const scene::Effect broken{"broken", false, nullptr, "color = undeclared_name;"};
  Scene s;
  s.Width = 64, s.Height = 48;
  s.Clear = {255, 255, 255, 255};
  s.Ops.push_back(fillOp({8, 8, 40, 30}, {30, 90, 200, 255}));
  s.Ops.push_back(effectOp(s, &broken, {0, 0, 64, 48}, {}, 0));
  s.Ops.push_back(fillOp({20, 20, 30, 20}, {200, 40, 40, 255}));
  ::testing::internal::CaptureStderr();
  Check("broken-effect", s);  // the CPU cannot run it either: both draw the fills
  Check("broken-effect-again", s);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string said = "weft: d3d11: effect \"broken\" is not drawn: d3d11: cannot compile";
  EXPECT_EQ(log.find(said), 0u) << log;
  EXPECT_EQ(log.find(said, 1), std::string::npos) << log;
  EXPECT_TRUE(drawer_.Last().Effects.empty());  // no longer built
}

TEST_F(ParityTest, OpacityImagesAndGlyphs) {
  extraAtlases a;
  Check("layers", layers(a));
}

}  // namespace
}  // namespace weft::gpu
