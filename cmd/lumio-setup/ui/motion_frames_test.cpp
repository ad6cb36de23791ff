/*
 * Checks the frame functions against worked numbers at chosen points of their periods and
 * timelines, using at() so each case sits a known number of milliseconds into every period. A
 * separate suite checks that the app logo comes back as one cached 256 by 256 bitmap and that
 * every icon keeps a 24 by 24 view box.
 */
#include "cmd/lumio-setup/ui/motion_frames.h"

#include <gtest/gtest.h>

#include "cmd/lumio-setup/ui/artwork.h"

namespace lumio::setup {
namespace {

using weft::ui::Millisecond;
using weft::ui::Second;

// A frame time that many milliseconds into every period (all periods divide
// 18 × 4600 × 1000 ms evenly enough for the cases below to start at 0).
Time at(int64_t ms) { return (int64_t{18000} * 4600 * 5) * Millisecond + ms * Millisecond; }

TEST(MotionFramesTest, ShimmerSweepsOnceEvery4600ms) {
  const Rect button{10, 0, 200, 44};
  struct Case {
    int64_t ms;
    bool sweeping;
    float x;
    int64_t wakeMs;
  };
  // Band width max(0.36 × 200, 110) = 110; it starts fully left of the
  // button and ends fully right of it.
  for (const Case& c :
       {Case{0, true, 10 - 110, 0}, Case{949, true, 10 + 200 + 0.6f * 110 - 0.0f, 0},
        Case{950, false, 0, 3650}, Case{4599, false, 0, 1}}) {
    SCOPED_TRACE(c.ms);
    // At 949 ms the eased progress is almost 1, so x ≈ 10 − 110 + (200 + 1.6 × 110) = 276; at 950
    // ms the band is off and wakes after 4600 − 950 = 3650 ms.
    const shimmerBand s = shimmerAt(at(c.ms), button);
    EXPECT_EQ(s.sweeping, c.sweeping);
    if (c.sweeping) {
      EXPECT_FLOAT_EQ(s.w, 110);
      EXPECT_NEAR(s.x, c.x, 0.5f);
    } else {
      EXPECT_EQ(s.wake, c.wakeMs * Millisecond);
    }
  }
}

TEST(MotionFramesTest, BarFillIsEmptyAtZeroRoundWhenTinyAndFullAtOne) {
  const Rect track{20, 100, 400, 10};
  EXPECT_FALSE(barFillAt(0, track, at(0), false).visible);
  // 0.001 × 400 = 0.4 is widened to the track height 10.
  const barFill tiny = barFillAt(0.001f, track, at(0), false);
  EXPECT_TRUE(tiny.visible);
  EXPECT_FLOAT_EQ(tiny.w, 10);  // a circle of the track's height
  // At 750 ms the band is halfway through its 1500 ms period.
  const barFill full = barFillAt(1, track, at(750), false);
  EXPECT_FLOAT_EQ(full.w, 400);
  EXPECT_TRUE(full.band);
  EXPECT_FLOAT_EQ(full.bandW, 128);  // max(0.32 × 400, 68)
  // The head starts at the fill's end minus the track height plus 1: 20 + 400 − 10 + 1 = 411.
  EXPECT_FLOAT_EQ(full.head.X, 20 + 400 - 10 + 1);
  const barFill still = barFillAt(0.5f, track, at(750), true);
  EXPECT_FLOAT_EQ(still.w, 200);
  EXPECT_FALSE(still.band);
}

TEST(MotionFramesTest, BadgeTimeline) {
  const Rect box{0, 0, 54, 54};
  const Time entered = 7 * Second;
  struct Case {
    double s;
    bool ring, confetti, animating;
    float check;
  };
  // At 0 s only the ring shows; the check completes by 0.48 s, the ring ends at 0.72 s, confetti
  // stops at 1.25 s and frames stop at 1.35 s; a check of −1 marks one still being drawn.
  for (const Case& c : {Case{0, true, false, true, 0}, Case{0.3, true, true, true, -1},
                        Case{0.5, true, true, true, 1}, Case{0.72, false, true, true, 1},
                        Case{1.25, false, false, true, 1}, Case{1.35, false, false, false, 1},
                        Case{9, false, false, false, 1}}) {
    SCOPED_TRACE(c.s);
    // Seconds become Time by scaling by 1e9, the same factor badgeAt divides by.
    const badgeFrame f = badgeAt(entered + static_cast<Time>(c.s * 1e9), entered, false, box);
    EXPECT_EQ(f.ring, c.ring);
    EXPECT_EQ(f.confetti, c.confetti);
    EXPECT_EQ(f.animating, c.animating);
    if (c.check >= 0) {
      EXPECT_FLOAT_EQ(f.check, c.check);
    } else {
      EXPECT_GT(f.check, 0);
      EXPECT_LT(f.check, 1);
    }
  }
  // The disc springs past full size before settling.
  EXPECT_GT(badgeAt(entered + 300 * Millisecond, entered, false, box).discScale, 1);
  // Reduce motion, or no entrance time: the final picture at once.
  for (const badgeFrame& f :
       {badgeAt(entered, entered, true, box), badgeAt(entered, 0, false, box)}) {
    EXPECT_FALSE(f.animating);
    EXPECT_FLOAT_EQ(f.check, 1);
    EXPECT_FLOAT_EQ(f.discScale, 1);
  }
}

TEST(MotionFramesTest, ReduceMotionStopsThePeriodicEffects) {
  const Rect box{0, 0, 560, 648};
  for (int64_t ms : {0, 400, 9000}) {
    // Reduce motion fixes the logo pulse at 0.5, so 0.24 + 0.1 × 0.5 = 0.29 dark and 0.14 + 0.08 ×
    // 0.5 = 0.18 light; the glows sit at phase 0, where y1 is (0.15 + 0.05) × 648.
    EXPECT_EQ(spinnerAngle(at(ms), true), 0);
    EXPECT_EQ(stepRingPhase(at(ms), true), 0);
    EXPECT_FLOAT_EQ(logoGlowStrength(at(ms), true, true), 0.29f);
    EXPECT_FLOAT_EQ(logoGlowStrength(at(ms), true, false), 0.18f);
    const auroraGlows g = auroraAt(at(ms), true, box);
    EXPECT_FLOAT_EQ(g.x1, 0.46f * 560);
    EXPECT_FLOAT_EQ(g.y1, 0.20f * 648);
  }
  // 450 of 1800 ms is a quarter turn, 90°; 600 of 1200 ms is half a pulse.
  EXPECT_FLOAT_EQ(spinnerAngle(at(450), false), 90);
  EXPECT_FLOAT_EQ(stepRingPhase(at(600), false), 0.5f);
}

}  // namespace
}  // namespace lumio::setup

namespace lumio::setup {
namespace {

TEST(ArtworkTest, LogoDecodesOnceAndIconsKeepTheirViewBox) {
  const weft::ui::Bitmap* logo = appLogo();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->Width, 256);
  EXPECT_EQ(logo->Height, 256);
  // Four bytes per pixel.
  EXPECT_EQ(logo->pixels.size(), size_t{256} * 256 * 4);
  // A second call returns the same pointer as the first.
  EXPECT_EQ(appLogo(), logo);
  const setupIcons& i = icons();
  for (const weft::ui::SVG* svg : {i.sun, i.moon, i.minus, i.close, i.chevronDown, i.folder,
                                   i.check, i.alert, i.trash, i.sparkle}) {
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(svg->Width, 24);
    EXPECT_EQ(svg->Height, 24);
  }
}

}  // namespace
}  // namespace lumio::setup
