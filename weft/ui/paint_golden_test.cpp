// Golden images of painted trees: a small view is built, laid out, painted
// and rasterised by the CPU rasteriser, and compared with PNGs in
// testdata/paint. Set LUMIO_UPDATE_GOLDEN=1 to rewrite them after an intended
// change (and look at them before committing).
//
// Tolerance: a channel may differ by 2, for the reasons the rasteriser's own
// goldens give (float coverage and libm's last ulp across C libraries and
// code generation); the painter adds only float geometry snapped to pixels
// and path coverage computed in float, which moves the same way. Text is
// drawn by the stub engine (boxes), so no font engine is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "weft/internal/raster/png_io.h"
#include "weft/internal/raster/renderer.h"
#include "weft/ui/element.h"
#include "weft/ui/paint_test_util.h"
#include "weft/ui/painter.h"

namespace weft::ui {
namespace {

constexpr int kTolerance = 2;

const char kIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<path d="M2 8l4 4l8-8" stroke="currentColor" stroke-width="2" fill="none"/></svg>)";

void card(Context& c) {
  static const std::shared_ptr<SVG> icon = MustParseSVG(kIcon);
  Column(c).Fill().Background(Hex("#eef0f5")).Padding(16).Children([&] {
    Column(c)
        .Background(RGBA(255, 255, 255, 255))
        .Radius(12)
        .Border(1, Hex("#d0d4de"))
        .Shadow(0, 4, 12, 0, RGBA(20, 30, 60, 60))
        .Padding(12)
        .Gap(8)
        .Children([&] {
          Row(c).Gap(8).Children([&] {
            Icon(c, icon.get()).Size(16, 16).TextColor(Hex("#2f7d32"));
            Text(c, "Card title").FontSize(14).TextColor(Hex("#1d2433"));
          });
          Box(c).Height(24).Radius(6).Draw([](Painter& p, Rect r) {
            LinearGradient g;
            g.From = Hex("#5856d6");
            g.To = Hex("#00b3ff");
            g.Angle = 90;
            p.FillGradient(r, 6, g);
          });
          Row(c).Gap(6).Children([&] {
            for (int i = 0; i < 3; ++i) {
              Box(c)
                  .Size(18, 18)
                  .Radius(5)
                  .Background(i == 1 ? Hex("#5856d6") : Hex("#ffffff"))
                  .Border(i == 1 ? 0 : 2, Hex("#a0a6b4"));
            }
          });
          Box(c).Size(60, 20).Radius(10).Clip().Background(Hex("#ffd54f")).Children([&] {
            Box(c).Size(100, 20).Background(RGBA(255, 87, 34, 160)).Opacity(0.8f);
          });
        });
  });
}

void paths(Context& c) {
  Box(c).Fill().Background(RGBA(255, 255, 255, 255)).Draw([](Painter& p, Rect) {
    Path ring;
    ring.Circle(30, 30, 18);
    ring.Trim(0, 0.75f);
    ConicGradient g;
    g.Stops = {{Hex("#ff1744"), 0}, {Hex("#2979ff"), 1}};
    p.StrokePathConicGradient(ring, g, 6);
    Path zig;
    zig.MoveTo(60, 50);
    zig.LineTo(80, 12);
    zig.LineTo(100, 50);
    zig.LineTo(120, 12);
    zig.Join(LineJoin::Miter);
    zig.Cap(LineCap::Butt);
    p.StrokePath(zig, 5, Hex("#263238"));
    Path dashed;
    dashed.MoveTo(10, 70);
    dashed.CubeTo(50, 40, 90, 100, 130, 70);
    dashed.Dash({8, 4});
    p.StrokePath(dashed, 3, Hex("#00897b"));
    Path star;
    star.MoveTo(150, 10);
    star.LineTo(170, 70);
    star.LineTo(120, 32);
    star.LineTo(180, 32);
    star.LineTo(130, 70);
    star.Close();
    star.Rule(FillRule::EvenOdd);
    p.FillPath(star, Hex("#fbc02d"));
    RadialGradient rg;
    rg.Stops = {{Hex("#ffffff"), 0}, {Hex("#7e57c2"), 1}};
    p.FillRadialGradient(Rect{10, 80, 60, 30}, 8, rg);
  });
}

// A card fading in over a dark window: a shadow, a header over its
// background and a text.
void fadingCard(Context& c, float opacity) {
  Column(c).Fill().Background(Hex("#2b2f3a")).Padding(24).Children([&] {
    Column(c)
        .Opacity(opacity)
        .Background(RGBA(255, 255, 255, 255))
        .Radius(12)
        .Shadow(0, 6, 16, 0, RGBA(20, 30, 60, 120))
        .Padding(12)
        .Gap(8)
        .Children([&] {
          Box(c).Height(20).Radius(6).Background(Hex("#5856d6"));
          Text(c, "Card title").FontSize(14).TextColor(Hex("#1d2433"));
        });
  });
}

// Two squares overlapping inside one box.
void overlapping(Context& c, float opacity) {
  Box(c).Fill().Background(RGBA(255, 255, 255, 255)).Children([&] {
    Box(c).Margin(20).Size(60, 60).Opacity(opacity).Children([&] {
      Box(c).Size(40, 40).Background(RGBA(255, 0, 0, 255));
      Box(c).Absolute().Inset(20, Auto, Auto, 20).Size(40, 40).Background(RGBA(0, 0, 255, 255));
    });
  });
}

// A translucent group over a plain background looks like the same tree
// drawn opaque and mixed with that background once: its parts blend with
// each other at full strength (an overlap shows the upper part only, the
// shadow does not show through the card). The group frame is drawn by the
// window renderer, which renders the canvas first. Tolerance: 2 per
// channel, for the two roundings to bytes (canvas, then composite) against
// one (the mix here).
TEST(PaintGroupTest, TranslucentGroupIsTheOpaqueTreeMixedOnce) {
  struct mixCase {
    const char* name;
    std::function<void(Context&, float)> view;
  };
  const std::vector<mixCase> cases = {{"overlapping squares", overlapping},
                                      {"fading card", fadingCard}};
  constexpr float kOpacity = 0.5f;
  for (const mixCase& tc : cases) {
    testing::PaintWindow opaque(120, 120, 1);
    opaque.view = [&](Context& c) { tc.view(c, 1); };
    const scene::Scene& os = opaque.frame();
    raster::OwnedImage full(int(os.Width), int(os.Height));
    raster::Render(full.image, os);

    testing::PaintWindow half(120, 120, 1);
    half.view = [&](Context& c) { tc.view(c, kOpacity); };
    raster::Renderer r;
    r.Render(half.frame());
    const raster::Image& got = r.Target();
    ASSERT_EQ(got.W, full.image.W) << tc.name;
    ASSERT_EQ(got.H, full.image.H) << tc.name;

    const uint8_t* bg = full.image.At(0, 0);  // the corner shows the background only
    int bad = 0, worst = 0;
    for (int y = 0; y < got.H; ++y) {
      for (int x = 0; x < got.W; ++x) {
        for (int k = 0; k < 4; ++k) {
          const float want = bg[k] + (full.image.At(x, y)[k] - bg[k]) * kOpacity;
          const int d = int(std::lround(std::fabs(got.At(x, y)[k] - want)));
          worst = std::max(worst, d);
          bad += d > kTolerance ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(bad, 0) << tc.name << ": worst channel difference " << worst;
  }
}

// A group that enters by moving, scaling and fading keeps its canvas pixels:
// the canvas is rendered once and then only composited.
TEST(PaintGroupTest, AnEnteringGroupRendersItsCanvasOnce) {
  testing::PaintWindow w(120, 120, 1.5f);
  bool shown = false;
  ElementTransition t;
  t.Duration = 300 * Millisecond;
  t.Enter = Motion{.Y = 14, .Opacity = 0, .Scale = 0.975f};
  w.view = [&](Context& c) {
    Box(c).Size(120, 120).Children([&] {
      if (!shown) return;
      c.Key("screen");
      Box(c).Margin(20).Size(60, 60).Transition(t).Children([&] {
        Box(c).Size(40, 40).Background(RGBA(255, 0, 0, 255));
        Text(c, "Hi").FontSize(14).TextColor(RGBA(0, 0, 0, 255));
      });
    });
  };
  w.frame();
  shown = true;
  w.frame();  // entering at opacity 0: nothing to paint
  raster::Renderer r;
  std::shared_ptr<scene::Image> canvas;
  uint64_t version = 0;
  std::vector<uint8_t> shown_;  // the red square's green channel, frame by frame
  for (int i = 0; i < 4; ++i) {
    w.host.clock += 40 * Millisecond;
    const scene::Scene& s = w.frame();
    const std::shared_ptr<scene::Image> img = s.Ops.back().Image;
    ASSERT_TRUE(img != nullptr && img->Scene != nullptr) << "frame " << i;
    r.Render(s);
    if (i == 0) {
      canvas = img;
      version = img->version;
    }
    EXPECT_EQ(img, canvas) << "frame " << i;
    EXPECT_EQ(img->version, version) << "frame " << i;
    shown_.push_back(r.Target().At(60, 60)[1]);
  }
  // Composited stronger each frame as it fades in.
  EXPECT_TRUE(std::is_sorted(shown_.rbegin(), shown_.rend()));
  EXPECT_LT(shown_.back(), shown_.front());
  // Arrived: opaque, no canvas.
  w.host.clock += 300 * Millisecond;
  EXPECT_EQ(w.frame().Ops.back().Image, nullptr);
}

struct golden {
  const char* name;
  float w, h, scale;
  std::function<void(Context&)> view;
};

class PaintGoldenTest : public ::testing::TestWithParam<golden> {};

TEST_P(PaintGoldenTest, MatchesReference) {
  const golden& g = GetParam();
  testing::PaintWindow w(g.w, g.h, g.scale);
  w.view = g.view;
  const scene::Scene& s = w.frame();
  raster::OwnedImage img(int(s.Width), int(s.Height));
  raster::Render(img.image, s);
  const raster::PNGImage got = raster::ToStraightRGBA(img.image);
  const std::string path = std::string(LUMIO_SOURCE_DIR) + "/testdata/paint/" + g.name + ".png";
  if (const char* u = std::getenv("LUMIO_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(raster::WritePNG(path, got).has_value());
    GTEST_SKIP() << "rewrote " << path;
  }
  auto want = raster::ReadPNG(path);
  ASSERT_TRUE(want.has_value()) << want.error().Message();
  int worst = 0;
  const int bad = raster::CountDifferences(got, *want, kTolerance, &worst);
  if (bad != 0) {
    (void)raster::WritePNG(::testing::TempDir() + g.name + "-got.png", got);
  }
  EXPECT_EQ(bad, 0) << "worst channel difference " << worst << "; see " << ::testing::TempDir()
                    << g.name << "-got.png";
}

INSTANTIATE_TEST_SUITE_P(Trees, PaintGoldenTest,
                         ::testing::Values(golden{"card", 220, 200, 1, card},
                                           golden{"card-2x", 220, 200, 2, card},
                                           golden{"paths", 200, 120, 1, paths}),
                         [](const ::testing::TestParamInfo<golden>& i) {
                           std::string n = i.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace weft::ui
