// Paths: flattening, trimming, and the coverage of strokes, joins, caps,
// dashes and fills against shapes whose pixels are known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "weft/internal/text/system.h"
#include "weft/ui/path_flatten.h"
#include "weft/ui/path_mask.h"

namespace weft::ui {
namespace {

TEST(PathTest, CurvesFlattenByTheirControlPolygon) {
  EXPECT_EQ(curveSegments(17.4f), 8);  // ⌊2√17.4⌋
  EXPECT_EQ(curveSegments(0.1f), 2);
  EXPECT_EQ(curveSegments(5000), 64);
  // A circle of radius 10: 8 segments per quarter, 32 in all, closed.
  Path p;
  p.Circle(50, 50, 10);
  polyline out;
  flatten(p, 1, scene::Affine{}, out);
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out.pts.size(), 33u);
  EXPECT_TRUE(out.closed[0]);
  for (const Point& q : out.pts) EXPECT_NEAR(std::hypot(q.X - 50, q.Y - 50), 10, 0.01);
  // At scale 2 the points are device pixels and the curve gets more.
  flatten(p, 2, scene::Affine{}, out);
  EXPECT_NEAR(out.pts[0].X, 120, 1e-4);
  EXPECT_EQ(out.pts.size(), 1u + 4 * curveSegments(2 * 17.38f));
}

TEST(PathTest, TrimKeepsAFractionOfTheLength) {
  Path square;
  square.MoveTo(0, 0);
  square.LineTo(100, 0);
  square.LineTo(100, 100);
  square.LineTo(0, 100);
  square.Close();
  polyline flat, kept;
  flatten(square, 1, scene::Affine{}, flat);
  struct trimCase {
    float start, end;
    float length;
    std::vector<Point> pts;
    bool closed;
  };
  const std::vector<trimCase> cases = {
      {0, 1, 400, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true},
      {0, 0.5f, 200, {{0, 0}, {100, 0}, {100, 100}}, false},
      {0.125f, 0.375f, 100, {{50, 0}, {100, 0}, {100, 50}}, false},
      {0.875f, 1, 50, {{0, 50}, {0, 0}}, false},
      {0.5f, 0.5f, 0, {}, false},
  };
  for (const trimCase& tc : cases) {
    const float got = trimPolyline(flat, tc.start, tc.end, kept);
    EXPECT_NEAR(got, tc.length, 1e-3) << tc.start << ".." << tc.end;
    ASSERT_EQ(kept.pts.size(), tc.pts.size()) << tc.start << ".." << tc.end;
    for (size_t i = 0; i < tc.pts.size(); ++i) {
      EXPECT_NEAR(kept.pts[i].X, tc.pts[i].X, 1e-3);
      EXPECT_NEAR(kept.pts[i].Y, tc.pts[i].Y, 1e-3);
    }
    if (!tc.pts.empty()) {
      EXPECT_EQ(kept.closed[0] != 0, tc.closed);
    }
  }
}

TEST(PathDeathTest, TrimRejectsValuesThatAreNotFinite) {
  Path p;
  EXPECT_DEATH(p.Trim(0, NAN), "ui: trim values must be finite");
  EXPECT_DEATH(p.Trim(-INFINITY, 1), "ui: trim values must be finite");
}

// The coverage mask of a path (device pixels at scale 1), addressed in
// window coordinates.
struct coverage {
  pathJob job;
  std::vector<uint8_t> pix;
  int at(int x, int y) const {
    x -= job.x, y -= job.y;
    if (x < 0 || y < 0 || x >= job.w || y >= job.h) return 0;
    return pix[size_t(y) * job.w + x];
  }
  double area() const {
    double a = 0;
    for (uint8_t v : pix) a += v / 255.0;
    return a;
  }
};

coverage cover(const Path& p, float width) {
  pathScratch scratch;
  const pathResult r = scratch.prepare(p, 1, scene::Affine{}, width);
  coverage c;
  c.job = r.job;
  c.pix.resize(size_t(r.job.w) * r.job.h);
  if (!r.empty) scratch.rasterise(r.job, 0, 0, r.job.w, r.job.h, c.pix.data(), r.job.w);
  return c;
}

TEST(PathTest, StrokesCoverTheirOutline) {
  const double pi = std::numbers::pi;
  struct capCase {
    LineCap cap;
    double area;  // a 20 × 4 stroke with its two ends
  };
  for (const capCase& tc : std::vector<capCase>{
           {LineCap::Butt, 80}, {LineCap::Square, 80 + 2 * 2 * 4}, {LineCap::Round, 80 + pi * 4}}) {
    Path p;
    p.MoveTo(10, 10);
    p.LineTo(30, 10);
    p.Cap(tc.cap);
    const coverage c = cover(p, 4);
    EXPECT_NEAR(c.area(), tc.area, 0.3) << int(tc.cap);
    EXPECT_EQ(c.at(20, 8), 255);  // inside: rows 8..11
    EXPECT_EQ(c.at(20, 11), 255);
    EXPECT_EQ(c.at(20, 7), 0);
    EXPECT_EQ(c.at(20, 12), 0);
  }
}

TEST(PathTest, JoinsShapeTheOuterCorner) {
  // A right angle stroked 4 wide: the outer corner pixel (31, 8) is inside a
  // miter, outside a bevel (the cut runs through its corner) and partly
  // inside a round join.
  struct joinCase {
    LineJoin join;
    int lo, hi;
  };
  for (const joinCase& tc : std::vector<joinCase>{
           {LineJoin::Miter, 255, 255}, {LineJoin::Bevel, 0, 0}, {LineJoin::Round, 40, 200}}) {
    Path p;
    p.MoveTo(10, 10);
    p.LineTo(30, 10);
    p.LineTo(30, 30);
    p.Cap(LineCap::Butt);
    p.Join(tc.join);
    const coverage c = cover(p, 4);
    EXPECT_GE(c.at(31, 8), tc.lo) << int(tc.join);
    EXPECT_LE(c.at(31, 8), tc.hi) << int(tc.join);
    EXPECT_EQ(c.at(29, 9), 255);  // the inner part of the corner
  }
  // A sharp angle beyond the miter limit is bevelled: its tip stays short.
  Path sharp;
  sharp.MoveTo(0, 40);
  sharp.LineTo(40, 44);
  sharp.LineTo(0, 48);
  sharp.Cap(LineCap::Butt);
  sharp.Join(LineJoin::Miter);
  const coverage c = cover(sharp, 4);
  EXPECT_LT(c.job.x + c.job.w, 46);
}

TEST(PathTest, DashesAndFillRules) {
  Path dashed;
  dashed.MoveTo(0, 10);
  dashed.LineTo(40, 10);
  dashed.Cap(LineCap::Butt);
  dashed.Dash({5, 5});
  const coverage d = cover(dashed, 2);
  for (int x : {0, 4, 10, 14, 20}) EXPECT_EQ(d.at(x, 9), 255) << x;
  for (int x : {5, 9, 15, 19}) EXPECT_EQ(d.at(x, 9), 0) << x;
  EXPECT_NEAR(d.area(), 40, 0.5);  // four dashes of 5 × 2

  // Two nested squares drawn the same way round: non-zero fills the inner
  // one, even-odd leaves it empty.
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    Path p;
    for (float r : {20.f, 10.f}) {
      p.MoveTo(30 - r, 30 - r);
      p.LineTo(30 + r, 30 - r);
      p.LineTo(30 + r, 30 + r);
      p.LineTo(30 - r, 30 + r);
      p.Close();
    }
    p.Rule(rule);
    const coverage c = cover(p, 0);
    EXPECT_EQ(c.at(30, 30), rule == FillRule::NonZero ? 255 : 0);
    EXPECT_EQ(c.at(12, 12), 255);
    EXPECT_NEAR(c.area(), rule == FillRule::NonZero ? 1600 : 1200, 0.5);
  }
}

TEST(PathTest, ShortTrimmedStrokesFadeIn) {
  Path p;
  p.MoveTo(0, 10);
  p.LineTo(100, 10);
  p.Trim(0, 0.001f);
  pathScratch scratch;
  const pathResult r = scratch.prepare(p, 1, scene::Affine{}, 3);
  EXPECT_NEAR(scratch.keptLength(), 0.1f, 1e-4);
  EXPECT_NEAR(r.alpha, 0.1f / 3, 1e-4);
  p.Trim(0, 1);
  EXPECT_EQ(scratch.prepare(p, 1, scene::Affine{}, 3).alpha, 1);
  p.Cap(LineCap::Butt);  // butt ends do not fade
  p.Trim(0, 0.001f);
  EXPECT_EQ(scratch.prepare(p, 1, scene::Affine{}, 3).alpha, 1);
}

TEST(PathTest, MasksAreCachedInTheAtlasAndTiled) {
  text::System system;
  Painter painter(nullptr, &system);
  scene::Scene s;
  Path ring;
  ring.Circle(40, 40, 20);
  auto paint = [&] {
    system.BeginFrame();
    painter.begin(&s, 2000, 2000, 1);
    painter.StrokePath(ring, 4, RGBA(0, 0, 255, 255));
    system.EndFrame();
  };
  paint();
  ASSERT_EQ(s.Ops.size(), 1u);
  ASSERT_EQ(s.Ops[0].Kind, scene::kGlyphs);
  ASSERT_EQ(s.Ops[0].End - s.Ops[0].Start, 1u);
  const scene::Glyph first = s.Glyphs[0];
  const size_t masks = system.CachedMasks();
  paint();  // the same path again: the same place in the atlas
  EXPECT_EQ(system.CachedMasks(), masks);
  EXPECT_EQ(s.Glyphs[0], first);
  // A path larger than a tile is cut into tiles; only those in the clip show.
  Path big;
  big.MoveTo(0, 0);
  big.LineTo(1500, 0);
  big.LineTo(1500, 20);
  big.Close();
  // The atlas grows for it: the first try finds it full, the frame is
  // painted again after making room (as the paint walk does).
  for (int attempt = 0; attempt < 2; ++attempt) {
    system.BeginFrame();
    painter.begin(&s, 2000, 2000, 1);
    painter.FillPath(big, RGBA(0, 0, 0, 255));
    if (!painter.atlasFull) break;
    system.MakeRoom();
  }
  EXPECT_FALSE(painter.atlasFull);
  ASSERT_EQ(s.Ops.size(), 1u);
  EXPECT_EQ(s.Ops[0].End - s.Ops[0].Start, 3u);  // 1501 px wide: three tiles
  painter.Clip(Rect{0, 0, 100, 100}, 0, [&] { painter.FillPath(big, RGBA(0, 0, 0, 255)); });
  EXPECT_EQ(s.Ops[2].End - s.Ops[2].Start, 1u);
  system.EndFrame();
}

TEST(PathTest, PathsTooLargeAreSkippedWithOneWarning) {
  text::System system;
  Painter painter(nullptr, &system);
  scene::Scene s;
  painter.begin(&s, 100, 100, 1);
  Path huge;
  huge.MoveTo(0, 0);
  huge.LineTo(5e6f, 10);
  huge.LineTo(0, 20);
  painter.FillPath(huge, RGBA(0, 0, 0, 255));
  painter.FillPath(huge, RGBA(0, 0, 0, 255));
  EXPECT_TRUE(s.Ops.empty());
  ASSERT_EQ(painter.pathWarnings().size(), 1u);
  EXPECT_EQ(painter.pathWarnings()[0],
            "weft: a path was not drawn: it is wider or taller than float32 can place its points "
            "in (pathSpanMax)");
}

}  // namespace
}  // namespace weft::ui
