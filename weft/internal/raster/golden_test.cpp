// Golden images: small scenes that exercise every op kind, rendered and
// compared with PNGs in testdata/raster. Set LUMIO_UPDATE_GOLDEN=1 to rewrite
// the PNGs after an intended change (and look at them before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "weft/internal/raster/golden_scenes.h"
#include "weft/internal/raster/png_io.h"
#include "weft/internal/raster/renderer.h"

namespace weft::raster {
namespace {

using scene::Scene;

// Every golden scene draws on an opaque background so the PNG (straight
// alpha) holds exactly the rendered bytes. A channel may differ by at most 2:
// the rasteriser evaluates coverage and paints in float with libm's exp, pow,
// atan2 and cbrt, whose last-ulp results differ between C libraries and
// between x87/SSE/FMA code generation (MinGW and other optimisation levels);
// such a difference moves a value across a byte's rounding boundary by one,
// and a blend of two such values by two. Real faults move edges by whole
// pixels or colours by far more.
constexpr int kTolerance = 2;

std::string goldenPath(const std::string& name) {
  return std::string(LUMIO_SOURCE_DIR) + "/testdata/raster/" + name + ".png";
}

using testing::GoldenAtlases;
using testing::GoldenScene;

class GoldenTest : public ::testing::TestWithParam<GoldenScene> {};

TEST_P(GoldenTest, MatchesReference) {
  GoldenAtlases atlases;
  const Scene s = GetParam().make(atlases);
  OwnedImage img(int(s.Width), int(s.Height));
  Render(img.image, s);
  const PNGImage got = ToStraightRGBA(img.image);
  const std::string path = goldenPath(GetParam().name);
  if (const char* u = std::getenv("LUMIO_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(WritePNG(path, got).has_value());
    GTEST_SKIP() << "rewrote " << path;
  }
  auto want = ReadPNG(path);
  ASSERT_TRUE(want.has_value()) << want.error().Message();
  ASSERT_EQ(want->W, got.W);
  ASSERT_EQ(want->H, got.H);
  int worst = 0;
  const int bad = CountDifferences(got, *want, kTolerance, &worst);
  if (bad) {
    (void)WritePNG(::testing::TempDir() + GetParam().name + "-got.png", got);
  }
  EXPECT_EQ(bad, 0) << "worst channel difference " << worst << "; see " << ::testing::TempDir()
                    << GetParam().name << "-got.png";
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest, ::testing::ValuesIn(testing::GoldenScenes()),
                         [](const ::testing::TestParamInfo<GoldenScene>& i) {
                           std::string n = i.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace weft::raster
