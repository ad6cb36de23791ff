#include "weft/internal/platform/placement.h"

#include <gtest/gtest.h>

namespace weft::platform {
namespace {

TEST(Placement, SetupWindowAt96And144Dpi) {
  PixelRect work{0, 0, 1920, 1040};
  EXPECT_EQ(CenterIn(work, DipsToPixels(96, 560), DipsToPixels(96, 648)),
            (PixelRect{680, 196, 1240, 844}));
  int w = DipsToPixels(144, 560), h = DipsToPixels(144, 648);
  EXPECT_EQ(w, 840);
  EXPECT_EQ(h, 972);
  EXPECT_EQ(CenterIn(work, w, h), (PixelRect{540, 34, 1380, 1006}));
  // Odd remainders round down; a work area not at the origin offsets it.
  EXPECT_EQ(CenterIn({100, 50, 1101, 651}, 500, 300), (PixelRect{350, 200, 850, 500}));
  EXPECT_EQ(DipsToPixels(120, 1), 1);  // (120 + 48) / 96
  EXPECT_EQ(DipsToPixels(144, 46), 69);
}

TEST(Placement, DipRectsFollowTheMonitorTheyLandOn) {
  // A 96-DPI primary monitor and a 192-DPI monitor to its right; the
  // system DPI is 96.
  std::vector<Monitor> ms = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
      {{1920, 0, 1920 + 3840, 2160}, {1920, 0, 1920 + 3840, 2120}, 192},
  };
  EXPECT_EQ(DipRectToPixels(100, 100, 400, 300, ms, 96), (PixelRect{100, 100, 500, 400}));
  // On the second monitor: its origin is 1920 DIPs; offsets scale by 2.
  EXPECT_EQ(DipRectToPixels(2020, 100, 400, 300, ms, 96),
            (PixelRect{1920 + 200, 200, 1920 + 200 + 800, 200 + 600}));
  // Nowhere: the system DPI scales it.
  EXPECT_EQ(DipRectToPixels(-5000, -5000, 10, 10, ms, 96), (PixelRect{-5000, -5000, -4990, -4990}));
  // Position (0, 0) is the virtual screen's origin, not the centre.
  EXPECT_EQ(DipRectToPixels(0, 0, 800, 600, ms, 96), (PixelRect{0, 0, 800, 600}));
}

}  // namespace
}  // namespace weft::platform
