#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "weft/internal/raster/blend.h"
#include "weft/internal/raster/blur_box.h"
#include "weft/internal/raster/pool.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/raster/test_scenes.h"
#include "weft/internal/scene/fold.h"

namespace weft::raster {
namespace {

using scene::Color;
using scene::IRect;
using scene::Op;
using scene::Rect;
using scene::Scene;

using testing::blank;
using testing::fillOp;

OwnedImage render(const Scene& s) {
  OwnedImage img(int(s.Width), int(s.Height));
  Render(img.image, s);
  return img;
}

float alpha(const Image& img, int x, int y) { return img.At(x, y)[3] / 255.f; }

TEST(Fill, HalfPixelSquareCoversBorderPixelsByHalf) {
  Scene s = blank(12, 12);
  s.Ops.push_back(fillOp({0.5f, 0.5f, 10, 10}, {0, 0, 0, 255}));
  OwnedImage img = render(s);
  EXPECT_NEAR(alpha(img.image, 0, 0), 0.25f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 5, 0), 0.5f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 0, 5), 0.5f, 1 / 255.f);
  EXPECT_NEAR(alpha(img.image, 10, 10), 0.25f, 1 / 255.f);
  EXPECT_EQ(alpha(img.image, 5, 5), 1.f);
  EXPECT_EQ(alpha(img.image, 11, 5), 0.f);
}

TEST(Shape, CircleEdgeHasHalfCoverage) {
  // A circle of radius 10 centred at (10.5, 10.5): pixel (0, 10)'s centre
  // lies exactly on its left edge, pixel (10, 0)'s on its top.
  Shape c = Shape::Make(Rect{0.5f, 0.5f, 20, 20}, {10, 10, 10, 10}, false);
  EXPECT_FLOAT_EQ(c.Coverage(0.5f, 10.5f), 0.5f);
  EXPECT_FLOAT_EQ(c.Coverage(10.5f, 0.5f), 0.5f);
  const float d = 10 / std::sqrt(2.f);  // on the diagonal
  EXPECT_NEAR(c.Coverage(10.5f - d, 10.5f - d), 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(c.Coverage(10.5f, 10.5f), 1);
}

TEST(Shape, ContinuousCornersAreMonotoneAndTurnCircularWhenCramped) {
  Shape big = Shape::Make(Rect{0, 0, 200, 200}, {20, 20, 20, 20}, true);
  ASSERT_TRUE(big.continuous);
  EXPECT_NEAR(big.corners[0].reach, kContinuousReach * 20, 1e-4);
  // Along the diagonal, coverage never increases moving outward.
  float prev = 1;
  for (float t = 20; t >= -2; t -= 0.125f) {
    const float v = big.Coverage(t, t);
    EXPECT_LE(v, prev + 1e-6f) << t;
    prev = v;
  }
  // Along the edge beyond the corner, the box coverage holds.
  EXPECT_FLOAT_EQ(big.Coverage(100, 0.5f), 1);
  EXPECT_FLOAT_EQ(big.Coverage(100, -0.5f), 0);
  // A pill is cramped on its short side: it turns fully circular.
  Shape pill = Shape::Make(Rect{0, 0, 200, 40}, {20, 20, 20, 20}, true);
  Shape round = Shape::Make(Rect{0, 0, 200, 40}, {20, 20, 20, 20}, false);
  EXPECT_FLOAT_EQ(pill.corners[0].reach, 20);
  for (float y : {1.5f, 5.5f, 12.5f})
    for (float x : {0.5f, 3.5f, 8.5f})
      EXPECT_NEAR(pill.Coverage(x, y), round.Coverage(x, y), 0.04f);
}

TEST(Shape, SolidSpansOnlyHoldFullyCoveredPixels) {
  for (bool continuous : {false, true}) {
    Shape s = Shape::Make(Rect{3.3f, 2.7f, 50, 30}, {12, 4, 0, 9}, continuous);
    for (int y = 0; y < 40; y++) {
      int x0, x1;
      s.SolidSpan(y, x0, x1);
      for (int x = x0; x < x1; x++) {
        // Every sample of the pixel square is inside.
        for (float fy : {0.05f, 0.5f, 0.95f})
          for (float fx : {0.05f, 0.5f, 0.95f})
            ASSERT_GE(s.Coverage(x + fx, y + fy), 0.5f)
                << "continuous " << continuous << " at " << x << "," << y;
      }
    }
  }
}

TEST(Shape, FlatSpansHoldOneCoveragePerRow) {
  struct Case {
    Rect box;
    scene::Radii radii;
    bool continuous;
  };
  const Case cases[] = {
      {{3.3f, 2.7f, 50, 30}, {12, 4, 0, 9}, false},
      {{3.3f, 2.7f, 50, 30}, {12, 4, 0, 9}, true},
      {{10.5f, 4.25f, 120, 8}, {4, 4, 4, 4}, false},  // a chip: every row crosses the corners
      {{0, 0.5f, 40, 12}, {}, false},                 // sharp corners, half-covered rows
      {{1001.75f, 2000.4f, 300, 51.5f}, {25, 25, 25, 25}, true},
      {{20.6f, 3.1f, 80, 30}, {0.3f, 0.3f, 0.3f, 0.3f}, false},  // radii under half a pixel
  };
  for (const Case& c : cases) {
    const Shape s = Shape::Make(c.box, c.radii, c.continuous);
    int flatRows = 0;
    for (int y = int(c.box.Y) - 2; y < int(c.box.Y + c.box.H) + 2; y++) {
      int x0, x1;
      float value;
      s.FlatSpan(y, x0, x1, value);
      if (x1 - x0 > c.box.W / 2) flatRows++;
      for (int x = x0; x < x1; x++)
        ASSERT_EQ(s.Coverage(x + 0.5f, y + 0.5f), value)
            << "box x " << c.box.X << " continuous " << c.continuous << " at " << x << "," << y;
    }
    // The rows away from the corners are flat over most of their width.
    EXPECT_GE(flatRows, int(c.box.H / 3)) << "box x " << c.box.X;
  }
}

TEST(Fill, OpacityZeroIsOpaqueAndInvisibleFillStillDrawsBorder) {
  Scene s = blank(40, 20);
  Op a = fillOp({0, 0, 20, 20}, {255, 0, 0, 255});
  a.Opacity = 0;
  Op b = fillOp({20, 0, 20, 20}, {255, 0, 0, 0});
  b.Border = {2, 2, 2, 2};
  b.BorderColor = {0, 0, 255, 255};
  s.Ops = {a, b};
  OwnedImage img = render(s);
  const uint8_t* p = img.image.At(10, 10);
  EXPECT_EQ(p[2], 255);  // red, fully opaque
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(img.image.At(30, 10)[3], 0);    // transparent fill: nothing
  EXPECT_EQ(img.image.At(30, 0)[0], 255);   // the border is blue
  EXPECT_EQ(img.image.At(20, 10)[3], 255);  // left border column
}

TEST(Paint, StopsBeyondThirtyTwoAreIgnoredAndCoincidentPointsUseFirstColour) {
  Scene s = blank(100, 2);
  for (int i = 0; i < 32; i++) s.Stops.push_back({{0, 255, 0, 255}, i / 64.f});
  s.Stops.push_back({{255, 0, 0, 255}, 1});  // the 33rd stop
  Op g = fillOp({0, 0, 100, 1}, {});
  g.Paint = scene::kLinearStops;
  g.Stops = {0, 33};
  g.Gradient = {0, 0, 100, 0};
  Op same = fillOp({0, 1, 100, 1}, {0, 0, 255, 255});
  same.Paint = scene::kLinear;
  same.Color2 = {255, 0, 0, 255};
  same.Gradient = {50, 1, 50, 1};
  s.Ops = {g, same};
  OwnedImage img = render(s);
  // Past the last used stop (31/64) the colour stays green: no red anywhere.
  EXPECT_EQ(img.image.At(99, 0)[1], 255);
  EXPECT_EQ(img.image.At(99, 0)[2], 0);
  EXPECT_EQ(img.image.At(0, 1)[0], 255);  // blue, the first colour
  EXPECT_EQ(img.image.At(99, 1)[0], 255);
}

TEST(Paint, OpaqueLinearSpanEqualsGeneralPath) {
  // The fast store must produce exactly what Span + an opaque blend does,
  // including the clamped ends and oblique directions.
  Scene s = blank(1, 1);
  struct Case {
    std::array<float, 4> g;
    int x0;
    float py;
  } cases[] = {{{10, 0, 90, 0}, 0, 0.5f},        {{90, 0, 10, 0}, -5, 3.5f},
               {{20, 5, 60, 40}, 3, 17.5f},      {{0, 0, 0, 50}, 0, 20.5f},
               {{33.3f, 1, 33.4f, 9}, 20, 2.5f}, {{5, 5, 5, 5}, 0, 1.5f}};
  for (const Case& c : cases) {
    Op op = fillOp({0, 0, 100, 100}, {250, 10, 120, 255});
    op.Paint = scene::kLinear;
    op.Color2 = {3, 200, 77, 255};
    op.Gradient = c.g;
    PaintSource p;
    p.Setup(s, op, 1);
    ASSERT_TRUE(p.OpaqueLinear());
    RGBAf span[120];
    p.Span(c.x0, c.py, 120, span);
    uint8_t fast[480], slow[480] = {};
    p.StoreOpaqueLinear(c.x0, c.py, 120, fast);
    for (int i = 0; i < 120; i++) blendPixel(slow + i * 4, span[i], 1);
    EXPECT_EQ(std::memcmp(fast, slow, sizeof fast), 0) << c.g[0] << "," << c.g[1];
  }
}

TEST(Dash, CountsSegmentsAlongAnEdge) {
  // A 100-pixel edge of width 2: k = ⌊(100/6 + 1)/2 + 0.5⌋ = 9 dashes in 17
  // segments.
  Shape box = Shape::Make(Rect{0, 0, 100, 100}, {}, false);
  const std::array<float, 4> b{2, 2, 2, 2};
  int dashes = 0;
  bool in = false;
  // Along the top edge's middle row; near x = 0 the left edge is nearer, and
  // its last dash runs into the top edge's first.
  for (float x = 0.05f; x < 100; x += 0.1f) {
    const bool on = DashFactor(box, b, x, 1) > 0.5f;
    if (on && !in) dashes++;
    in = on;
  }
  EXPECT_EQ(dashes, 9);
  EXPECT_FLOAT_EQ(DashFactor(box, b, 50, 1), 1);                 // segment 8 of 0..16: a dash
  EXPECT_FLOAT_EQ(DashFactor(box, b, 100 / 17.f * 1.5f, 1), 0);  // the middle of the first gap
  EXPECT_NEAR(DashFactor(box, b, 100 / 17.f, 1), 0.5f, 1e-3);    // a dash end
}

TEST(Shadow, TinyBlurWithoutCastIsAPlainFill) {
  Scene a = blank(30, 30);
  Op sh;
  sh.Kind = scene::kShadow;
  sh.Rect = {5.5f, 5, 20, 20};
  sh.Radii = {4, 4, 4, 4};
  sh.Blur = 0.8f;
  sh.Color = {10, 20, 30, 200};
  a.Ops = {sh};
  Scene b = blank(30, 30);
  b.Ops = {fillOp(sh.Rect, sh.Color, sh.Radii)};
  OwnedImage ia = render(a), ib = render(b);
  EXPECT_EQ(std::memcmp(ia.pix.data(), ib.pix.data(), ia.pix.size()), 0);
}

TEST(Shadow, BlurIsSymmetricAndFadesOut) {
  Scene s = blank(100, 100);
  Op sh;
  sh.Kind = scene::kShadow;
  sh.Rect = {30, 30, 40, 40};
  sh.Blur = 10;
  sh.Color = {0, 0, 0, 255};
  s.Ops = {sh};
  OwnedImage img = render(s);
  EXPECT_EQ(alpha(img.image, 50, 50), 1.f);
  // Pixel 30's centre lies half a pixel inside the edge: ½(1 + erf(0.5 / (σ√2)))
  // with σ = 5, times the row's weight ≈ 0.997.
  EXPECT_NEAR(alpha(img.image, 30, 50), 0.538f, 0.006f);
  EXPECT_EQ(img.image.At(20, 50)[3], img.image.At(79, 50)[3]);
  EXPECT_EQ(img.image.At(50, 20)[3], img.image.At(50, 79)[3]);
  EXPECT_EQ(img.image.At(50, 20)[3], img.image.At(20, 50)[3]);
  EXPECT_EQ(alpha(img.image, 10, 50), 0.f);  // beyond 3σ = 15
}

TEST(Shadow, CornerRowValuesFollowTheSampledErfSum) {
  // The row's value per column, from four samples of the box's height with
  // the corner-narrowed half-widths, in double precision.
  auto erf = [](double x) {
    const double a = std::fabs(x);
    const double d = 1 + 0.278393 * a + 0.230389 * a * a + 0.078108 * a * a * a * a;
    const double v = 1 - 1 / (d * d * d * d);
    return x < 0 ? -v : v;
  };
  struct Case {
    Rect box;
    float radius, sigma, yc;
  };
  const Case cases[] = {
      {{10, 20, 80, 40}, 12, 4, 22.5f},     // inside the top corners
      {{10, 20, 80, 40}, 12, 4, 64.5f},     // below the box, seeing the bottom corners
      {{0.25f, 5, 30, 30}, 15, 8, 4.5f},    // a circle, off the pixel grid
      {{-20, 0, 200, 100}, 40, 24, 90.5f},  // wide blur reaching past ±4 in erf units
  };
  for (const Case& c : cases) {
    const Shape shape = Shape::Make(c.box, {c.radius, c.radius, c.radius, c.radius}, false);
    BlurredBox box;
    box.Setup(shape, c.sigma);
    ASSERT_TRUE(box.Row(c.yc));
    ASSERT_FALSE(box.Uniform());
    const double cy = c.box.Y + c.box.H / 2., hh = c.box.H / 2., hw = c.box.W / 2.;
    const double lo = std::max(c.yc - 3. * c.sigma, cy - hh);
    const double hi = std::min(c.yc + 3. * c.sigma, cy + hh);
    const double part = (hi - lo) / 4, R = c.radius;
    constexpr int n = 23;  // lanes and a tail
    const int x0 = int(c.box.X) - 3;
    float got[n];
    box.Values(x0, n, got);
    for (int i = 0; i < n; i++) {
      const double xc = x0 + i + 0.5;
      double want = 0;
      for (int k = 0; k < 4; k++) {
        const double yk = lo + part * (k + 0.5), dy = c.yc - yk;
        const double w = std::exp(-dy * dy / (2. * c.sigma * c.sigma)) /
                         (c.sigma * std::sqrt(2 * std::numbers::pi)) * part;
        const double z = hh - R - std::fabs(yk - cy);
        const double h = z < 0 ? hw - R + std::sqrt(std::max(R * R - z * z, 0.)) : hw;
        const double s = c.sigma * std::numbers::sqrt2;
        const double dx = xc - (c.box.X + hw);
        want += w * 0.5 * (erf((dx + h) / s) - erf((dx - h) / s));
      }
      EXPECT_NEAR(got[i], want, 2e-5) << "case y " << c.yc << " column " << x0 + i;
      // One column at a time gives the same value as a run.
      EXPECT_EQ(box.Value(float(xc)), got[i]) << "column " << x0 + i;
    }
  }
}

TEST(Clip, RoundedClipLimitsFillsAndPopRestores) {
  Scene s = blank(40, 20);
  Op clip;
  clip.Kind = scene::kPushClip;
  clip.Rect = {0, 0, 20, 20};
  clip.Radii = {10, 10, 10, 10};
  Op pop;
  pop.Kind = scene::kPopClip;
  s.Ops = {clip, fillOp({0, 0, 40, 20}, {0, 0, 0, 255}), pop,
           fillOp({30, 0, 10, 20}, {0, 0, 0, 255})};
  OwnedImage img = render(s);
  EXPECT_EQ(alpha(img.image, 0, 0), 0.f);  // outside the circle
  EXPECT_EQ(alpha(img.image, 10, 10), 1.f);
  EXPECT_EQ(alpha(img.image, 25, 10), 0.f);  // clipped away
  EXPECT_EQ(alpha(img.image, 35, 10), 1.f);  // after the pop
}

TEST(Hole, PunchesTransparency) {
  Scene s = blank(20, 20, {255, 255, 255, 255});
  Op hole;
  hole.Kind = scene::kHole;
  hole.Rect = {5, 5, 10, 10};
  s.Ops = {hole};
  OwnedImage img = render(s);
  EXPECT_EQ(std::memcmp(img.image.At(10, 10), "\0\0\0\0", 4), 0);
  EXPECT_EQ(img.image.At(2, 2)[3], 255);
}

TEST(Blend, SpanPathMatchesFormula) {
  uint8_t px[8] = {200, 100, 50, 255, 0, 0, 0, 0};
  blendSpan(px, 2, Pixel{10, 20, 30, 128});
  // t = 200 × 127 = 25400 → ((25400 + 99 + 128) >> 8) = 100 → + 10.
  EXPECT_EQ(px[0], 110);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[4], 10);
  EXPECT_EQ(px[7], 128);
  // The packed loops (four pixels a step, then one) equal the per-byte
  // formula for every destination byte; sources that sum past 255 clamp.
  for (int sa : {1, 64, 128, 200, 254}) {
    const Pixel src{uint8_t(sa / 3), uint8_t(sa / 2), uint8_t(sa), uint8_t(sa)};
    const Pixel bright{250, 251, 252, uint8_t(sa)};  // not premultiplied: clamps
    for (const Pixel& p : {src, bright}) {
      constexpr int n = 7;
      for (int v = 0; v < 256; v++) {
        uint8_t d[n * 4], want[n * 4];
        for (int i = 0; i < n * 4; i++) d[i] = uint8_t(v + i * 29);
        const uint8_t sb[4] = {p.b, p.g, p.r, p.a};
        for (int i = 0; i < n * 4; i++) {
          uint32_t t = d[i] * (255u - p.a);
          t = ((t + ((t + 128) >> 8) + 128) >> 8) + sb[i % 4];
          want[i] = uint8_t(std::min<uint32_t>(t, 255));
        }
        blendSpan(d, n, p);
        ASSERT_EQ(std::memcmp(d, want, sizeof d), 0) << sa << " " << v;
      }
    }
  }
  uint8_t opaque[12] = {};
  blendSpan(opaque, 3, Pixel{1, 2, 3, 255});
  EXPECT_EQ(opaque[8], 1);
  EXPECT_EQ(opaque[11], 255);
}

TEST(Blend, PixelAndRowPathsMatchTheFloatFormula) {
  // The float formula per channel, rounded half up and clamped.
  auto want = [](const uint8_t* d, const RGBAf& s, float c, uint8_t* out) {
    std::memcpy(out, d, 4);
    const float k = s.a * c;
    if (!(k > 0)) return;
    const bool replace = k >= 1 && c >= 1;
    const float inv = (1.f - k) * (1.f / 255.f);
    const float src[4] = {s.b, s.g, s.r, s.a};
    for (int ch = 0; ch < 4; ch++) {
      const float x = replace ? src[ch] : d[ch] * inv + src[ch] * c;
      out[ch] = uint8_t(std::clamp(std::floor(x * 255.f + 0.5f), 0.f, 255.f));
    }
  };
  const RGBAf colours[] = {{0.2f, 0.4f, 0.1f, 0.5f},
                           {1, 1, 1, 1},
                           {0.05f, 0.1f, 0.2f, 0.157f},
                           {0, 0, 0, 0},
                           {0.9f, 0.3f, 0.6f, 1}};
  const float coverages[] = {0, -0.5f, 0.001f, 0.25f, 0.5f, 0.999f, 1, 1.5f, NAN, 0.7f, 0.33f};
  constexpr int n = 11;  // not a multiple of four: the row path's tail too
  uint8_t dst[n * 4];
  for (int i = 0; i < n * 4; i++) dst[i] = uint8_t(i * 37 + 11);
  for (const RGBAf& s : colours) {
    for (int shift = 0; shift < n; shift++) {
      float c[n];
      for (int i = 0; i < n; i++) c[i] = coverages[(i + shift) % n];
      uint8_t row[n * 4], single[n * 4], expected[n * 4];
      std::memcpy(row, dst, sizeof dst);
      std::memcpy(single, dst, sizeof dst);
      blendRow(row, s, c, n);
      for (int i = 0; i < n; i++) {
        blendPixel(single + i * 4, s, c[i]);
        want(dst + i * 4, s, c[i], expected + i * 4);
      }
      ASSERT_EQ(std::memcmp(single, expected, sizeof dst), 0) << s.a << " shift " << shift;
      ASSERT_EQ(std::memcmp(row, expected, sizeof dst), 0) << s.a << " shift " << shift;
    }
  }
}

// A busy scene for the renderer tests: overlapping fills, borders,
// gradients and shadows.
Scene busy(int w, int h) {
  Scene s = blank(w, h, {245, 245, 245, 255});
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  for (int i = 0; i < 40; i++) {
    const float x = float((i * 37) % (w - 60)), y = float((i * 53) % (h - 60));
    Op sh;
    sh.Kind = scene::kShadow;
    sh.Rect = {x, y + 3, 50, 40};
    sh.Radii = {8, 8, 8, 8};
    sh.Blur = 8;
    sh.Color = {0, 0, 0, 60};
    s.Ops.push_back(sh);
    Op f = fillOp({x + 0.25f, y, 50, 40}, {uint8_t(i * 6), 120, 200, 255}, {8, 8, 8, 8});
    if (i % 3 == 0) {
      f.Paint = scene::kLinearStops;
      f.Stops = {0, 2};
      f.Gradient = {x, y, x + 50, y + 40};
    }
    if (i % 4 == 0) {
      f.Border = {2, 2, 2, 2};
      f.BorderColor = {20, 20, 20, 255};
    }
    s.Ops.push_back(f);
  }
  return s;
}

TEST(Renderer, BandWorkersDrawTheSameAsOneWorker) {
  Scene s = busy(700, 800);
  Renderer r;
  r.Render(s);
  if (Processors() > 1) {
    EXPECT_GT(r.drawer().LastWorkers(), 1);
  }
  // A reference drawn band by band on one thread, area by area.
  OwnedImage ref(700, 800);
  std::vector<IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  Worker w;
  for (int y = 0; y < 800; y += 64)
    w.Render(ref.image, s, bounds, {}, IRect{0, y, 700, std::min(800, y + 64)}, 0, s.Ops.size(),
             true);
  ASSERT_EQ(r.Target().W, 700);
  for (int y = 0; y < 800; y++)
    ASSERT_EQ(std::memcmp(r.Target().Row(y), ref.image.Row(y), 700 * 4), 0) << "row " << y;
}

TEST(Renderer, OpaqueFillsOnTopDrawTheSameAsDrawingEverything) {
  // What a later opaque fill's solid span hides is not drawn; the pixels
  // must be those of drawing every op in full. Some top fills here hide
  // nothing (translucent, bordered, faded) and must not be taken for
  // occluders.
  auto gradient = [](Op f) {
    f.Paint = scene::kLinear;
    f.Color2 = {250, 200, 10, 255};
    f.Gradient = {f.Rect.X, f.Rect.Y, f.Rect.X + f.Rect.W, f.Rect.Y + f.Rect.H / 2};
    return f;
  };
  const Op top = fillOp({40.5f, 30.25f, 120, 70}, {30, 60, 200, 255}, {14, 14, 14, 14});
  std::vector<std::pair<const char*, Op>> tops;
  tops.emplace_back("solid", top);
  tops.emplace_back("opaque gradient", gradient(top));
  {
    Op f = gradient(top);
    f.Color2.A = 254;
    tops.emplace_back("translucent second colour", f);
  }
  {
    Op f = gradient(top);
    f.Border = {3, 3, 3, 3};
    f.BorderColor = {0, 0, 0, 120};
    tops.emplace_back("gradient with a border", f);
  }
  {
    Op f = gradient(top);
    f.Border = {3, 3, 3, 3};
    f.BorderColor = {0, 0, 0, 255};
    f.BorderPaint = true;
    tops.emplace_back("gradient border paint", f);
  }
  {
    Op f = gradient(top);
    f.Opacity = 0.5f;
    tops.emplace_back("faded gradient", f);
  }
  {
    Op f = gradient(top);
    f.Continuous = true;
    f.Gradient = {60, 60, 60, 60};  // coincident points: the first colour
    tops.emplace_back("continuous corners, coincident points", f);
  }
  for (const auto& [name, topOp] : tops) {
    Scene s = blank(200, 140, {245, 245, 245, 255});
    Op sh;
    sh.Kind = scene::kShadow;
    sh.Rect = {40.5f, 36.25f, 120, 70};
    sh.Radii = {14, 14, 14, 14};
    sh.Blur = 16;
    sh.Color = {20, 30, 60, 90};
    s.Ops.push_back(sh);
    s.Ops.push_back(fillOp({20, 20, 100, 60}, {200, 0, 0, 128}, {6, 6, 6, 6}));
    s.Ops.push_back(topOp);
    Renderer r;
    r.Render(s);
    OwnedImage ref(200, 140);
    std::vector<IRect> bounds;
    scene::OpBounds(s, 1, bounds);
    Worker w;
    w.Render(ref.image, s, bounds, {}, IRect{0, 0, 200, 140}, 0, s.Ops.size(), true);
    for (int y = 0; y < 140; y++)
      ASSERT_EQ(std::memcmp(r.Target().Row(y), ref.image.Row(y), 200 * 4), 0)
          << name << ", row " << y;
  }
}

TEST(Renderer, RowsReusingTheRowAboveDrawTheSameAsRowsDrawnAlone) {
  // Some rows take what the row above stored or blended when it must come
  // out the same; rows drawn one at a time (nothing to reuse) must match.
  std::vector<std::pair<const char*, Scene>> scenes;
  {
    // A gradient whose points lie on one row, split into two runs by an
    // opaque bar on top whose rounded ends change the runs.
    Scene s = blank(160, 90, {245, 245, 245, 255});
    Op g = fillOp({10.5f, 5.25f, 140, 80}, {88, 86, 214, 255}, {12, 12, 12, 12});
    g.Paint = scene::kLinear;
    g.Color2 = {0, 153, 255, 255};
    g.Gradient = {10.5f, 20, 150.5f, 20};
    s.Ops = {fillOp({0, 0, 80, 90}, {200, 0, 0, 128}), g,
             fillOp({70.25f, 0, 20, 60.5f}, {10, 10, 10, 255}, {10, 10, 10, 10})};
    scenes.emplace_back("gradient along the row", s);
  }
  {
    // A shadow whose edge strips pass over a background that changes at
    // some rows (a translucent band, a rounded patch) and under a card.
    Scene s = blank(160, 120, {246, 247, 250, 255});
    Op sh;
    sh.Kind = scene::kShadow;
    sh.Rect = {30, 20, 100, 80};
    sh.Radii = {10, 10, 10, 10};
    sh.Blur = 20;
    sh.Color = {20, 30, 60, 90};
    s.Ops = {fillOp({0, 40, 160, 7.5f}, {200, 0, 0, 100}),
             fillOp({5.5f, 60, 20, 30}, {0, 120, 0, 255}, {4, 4, 4, 4}), sh,
             fillOp({30, 16, 100, 80}, {255, 255, 255, 255}, {10, 10, 10, 10})};
    scenes.emplace_back("shadow over a changing background", s);
  }
  for (const auto& [name, s] : scenes) {
    const int w = int(s.Width), h = int(s.Height);
    Renderer r;
    r.Render(s);
    OwnedImage ref(w, h);
    std::vector<IRect> bounds;
    scene::OpBounds(s, 1, bounds);
    std::vector<std::array<int32_t, 2>> occluders;
    Occluders(s, occluders);
    Worker wk;
    for (int y = 0; y < h; y++)
      wk.Render(ref.image, s, bounds, {}, IRect{0, y, w, y + 1}, 0, s.Ops.size(), true, occluders);
    for (int y = 0; y < h; y++)
      ASSERT_EQ(std::memcmp(r.Target().Row(y), ref.image.Row(y), size_t(w) * 4), 0)
          << name << ", row " << y;
  }
}

TEST(Renderer, ABackgroundCoveringTheTargetLeavesNothingOfWhatWasThere) {
  // The clear is skipped only under a first op that paints every pixel;
  // whatever the target held before must never show.
  auto background = [](Rect r) { return fillOp(r, {240, 241, 242, 255}); };
  std::vector<std::pair<const char*, Op>> cases;
  cases.emplace_back("covering", background({0, 0, 60, 40}));
  cases.emplace_back("larger", background({-5, -5, 70, 50}));
  cases.emplace_back("half a pixel short", background({0.5f, 0, 59.5f, 40}));
  cases.emplace_back("rounded", fillOp({0, 0, 60, 40}, {240, 241, 242, 255}, {4, 4, 4, 4}));
  cases.emplace_back("flipped", background({60, 40, -60, -40}));
  {
    Op o = background({0, 0, 60, 40});
    o.Color.A = 254;
    cases.emplace_back("translucent", o);
  }
  {
    Op o = background({0, 0, 60, 40});
    o.Transform = scene::Affine::Scale(0.5f, 1);
    cases.emplace_back("transformed", o);
  }
  for (const auto& [name, bg] : cases) {
    Scene s = blank(60, 40, {10, 20, 30, 255});
    s.Ops = {bg, fillOp({10.5f, 5, 30, 20}, {200, 0, 0, 128}, {6, 6, 6, 6})};
    OwnedImage stale(60, 40), fresh(60, 40);
    std::fill(stale.pix.begin(), stale.pix.end(), uint8_t(0x5A));
    Render(stale.image, s);
    Render(fresh.image, s);
    for (int y = 0; y < 40; y++)
      ASSERT_EQ(std::memcmp(stale.image.Row(y), fresh.image.Row(y), 60 * 4), 0)
          << name << ", row " << y;
  }
}

TEST(Renderer, DamageLimitedRedraw) {
  Scene s = busy(300, 300);
  Renderer r;
  std::span<const IRect> d = r.Render(s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IRect{0, 0, 300, 300}));
  EXPECT_TRUE(r.Render(s).empty());  // the same scene again: nothing to present
  // Change one op: only its bounds are redrawn, and the picture equals a
  // full render of the changed scene.
  Scene t = s;
  t.Ops[11].Color = {255, 255, 0, 255};
  d = r.Render(t);
  ASSERT_EQ(d.size(), 1u);
  std::vector<IRect> bounds;
  scene::OpBounds(t, 1, bounds);
  EXPECT_EQ(d[0], bounds[11]);
  OwnedImage full = render(t);
  for (int y = 0; y < 300; y++)
    ASSERT_EQ(std::memcmp(r.Target().Row(y), full.image.Row(y), 300 * 4), 0) << "row " << y;
  // A resize repaints everything.
  Scene bigger = t;
  bigger.Width = 320;
  d = r.Render(bigger);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IRect{0, 0, 320, 300}));
}

TEST(Renderer, CanvasesRenderBeforeTheScenesThatShowThem) {
  auto inner = std::make_shared<Scene>(blank(4, 4, {0, 255, 0, 255}));
  auto canvas = scene::NewImage(4, 4, {}, 16);
  canvas->Scene = inner;
  Scene s = blank(8, 8);
  Op show;
  show.Kind = scene::kImage;
  show.Image = canvas;
  show.Rect = {0, 0, 8, 8};
  s.Ops = {show};
  Renderer r;
  r.Render(s);
  EXPECT_EQ(r.Target().At(4, 4)[1], 255);  // green from the canvas
  EXPECT_EQ(r.Target().At(4, 4)[3], 255);
  EXPECT_GT(canvas->version, 1u);
}

TEST(Renderer, ANestedCanvasIsRenderedOncePerFrame) {
  // inner (green) shown by outer, shown by the window's scene.
  auto inner = scene::NewImage(4, 4, {}, 16);
  inner->Scene = std::make_shared<Scene>(blank(4, 4));
  inner->Scene->Ops = {fillOp({0, 0, 4, 4}, {0, 255, 0, 255})};
  auto outer = scene::NewImage(4, 4, {}, 16);
  outer->Scene = std::make_shared<Scene>(blank(4, 4));
  Op show;
  show.Kind = scene::kImage;
  show.Rect = {0, 0, 4, 4};
  show.Image = inner;
  outer->Scene->Ops = {show};
  Scene s = blank(4, 4);
  show.Image = outer;
  s.Ops = {show};
  Renderer r;
  const uint64_t before = inner->version;
  r.Render(s);
  EXPECT_EQ(r.Target().At(2, 2)[1], 255);
  EXPECT_EQ(inner->version, before + 1);  // drawn once, not once per level
  const uint64_t drawn = inner->version, outerDrawn = outer->version;
  r.Render(s);
  EXPECT_EQ(inner->version, drawn);  // unchanged: not drawn again
  EXPECT_EQ(outer->version, outerDrawn);
  // A change inside: both levels draw again, once each.
  inner->Scene->Ops.front().Color = {255, 0, 0, 255};
  r.Render(s);
  EXPECT_EQ(inner->version, drawn + 1);
  EXPECT_EQ(outer->version, outerDrawn + 1);
  EXPECT_EQ(r.Target().At(2, 2)[2], 255);  // red (rows are B, G, R, A)
}

TEST(Image, BlurredImageIsSmoothedInsideItsBox) {
  // Left half black, right half white, drawn 64 × 64 with a blur of 8.
  std::vector<uint8_t> px(16 * 16 * 4, 255);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 8; x++) std::memset(&px[(y * 16 + x) * 4], 0, 3);
  Scene s = blank(64, 64, {255, 0, 0, 255});
  Op op;
  op.Kind = scene::kImage;
  op.Image = scene::NewImage(16, 16, px, 64);
  op.Rect = {0, 0, 64, 64};
  op.Blur = 8;
  s.Ops = {op};
  OwnedImage img = render(s);
  // Far from the edge the picture keeps its colours; across it, a ramp.
  EXPECT_LE(img.image.At(2, 32)[1], 8);
  EXPECT_GE(img.image.At(61, 32)[1], 247);
  const int mid = img.image.At(32, 32)[1];
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200);
  int prev = -1;
  for (int x = 16; x < 48; x++) {  // monotone across the edge
    EXPECT_GE(img.image.At(x, 32)[1], prev - 1) << x;
    prev = img.image.At(x, 32)[1];
  }
  EXPECT_EQ(img.image.At(32, 32)[3], 255);  // opaque: the red clear is covered
}

TEST(Glyphs, ColourSubpixelAndCorrectedCoverage) {
  scene::Atlas mask(1, 16, 16), color(4, 16, 16);
  const uint8_t half[1] = {128};
  mask.Put(0, 0, 1, 1, half, 1);
  const uint8_t rgba[4] = {0, 0, 200, 200};  // premultiplied blue, alpha 200
  color.Put(0, 0, 1, 1, rgba, 4);
  const uint8_t sub[4] = {255, 0, 0, 0};  // only the red sub-pixel covered
  color.Put(2, 0, 1, 1, sub, 4);
  Scene s = blank(4, 1);
  s.MaskAtlas = &mask;
  s.ColorAtlas = &color;
  scene::Glyph g;
  g.W = g.H = 1, g.UW = g.VH = 1;
  g.Color = {0, 0, 0, 255};
  scene::Glyph plain = g, colored = g, subpixel = g, corrected = g;
  colored.X = 1, colored.Colored = true;
  subpixel.X = 2, subpixel.Subpixel = true, subpixel.U = 2;
  corrected.X = 3;
  s.Glyphs = {plain, colored, subpixel};
  Op run;
  run.Kind = scene::kGlyphs;
  run.End = 3;
  s.Ops = {run};
  OwnedImage img = render(s);
  EXPECT_EQ(img.image.At(0, 0)[3], 128);  // the mask's coverage, no correction
  EXPECT_EQ(img.image.At(1, 0)[0], 200);  // colour glyph: blue byte
  EXPECT_EQ(img.image.At(1, 0)[3], 200);
  const uint8_t* p = img.image.At(2, 0);
  EXPECT_EQ(p[2], 0);   // black text: the red channel darkens to 0 ...
  EXPECT_EQ(p[3], 85);  // ... alpha takes the mean of the three coverages
  // With contrast the same half coverage draws darker.
  s.Text.Contrast = 1;
  s.Glyphs = {corrected};
  s.Ops[0].End = 1;
  OwnedImage c = render(s);
  EXPECT_GT(c.image.At(3, 0)[3], 128);
}

TEST(Renderer, FoldedTranslationsDrawLikeMovedOps) {
  Scene moved = blank(40, 40);
  Op f = fillOp({5, 6, 20, 10}, {10, 200, 30, 255}, {4, 4, 4, 4});
  f.Paint = scene::kLinear;
  f.Color2 = {0, 0, 0, 255};
  f.Gradient = {5, 6, 25, 16};
  moved.Ops = {f};
  Scene translated = moved;
  translated.Ops[0].Rect.X -= 3;
  translated.Ops[0].Rect.Y -= 2.5f;
  translated.Ops[0].Gradient = {2, 3.5f, 22, 13.5f};
  translated.Ops[0].Transform = scene::Affine::Translate(3, 2.5f);
  scene::EnableFoldTranslations();
  Renderer a, b;
  a.Render(moved);
  b.Render(translated);
  for (int y = 0; y < 40; y++)
    ASSERT_EQ(std::memcmp(a.Target().Row(y), b.Target().Row(y), 40 * 4), 0) << y;
}

TEST(Layer, OverKeepsWhatIsBelow) {
  OwnedImage img(4, 1);
  Scene base = blank(4, 1, {255, 0, 0, 255});
  Render(img.image, base);
  Scene layer = blank(4, 1);
  layer.Ops = {fillOp({2, 0, 2, 1}, {0, 0, 255, 255})};
  Over(img.image, layer);
  EXPECT_EQ(img.image.At(0, 0)[2], 255);  // red stays
  EXPECT_EQ(img.image.At(3, 0)[0], 255);  // blue on top
}

}  // namespace
}  // namespace weft::raster
