/*
 * Runs the paint routines against recordingCanvas, which logs each drawing call's kind and first
 * colour, every requested frame rate and wake, and the check mark's drawn fraction. The tests
 * compare those logs with expected sequences. They cover reduce motion stilling every routine, the
 * badge's burst and final picture, the shimmer's sweep and rest, the bar fill's empty and moving
 * states, and the backdrop's mood colour per screen.
 */
#include "cmd/lumio-setup/ui/paint_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumio::setup {
namespace {

using weft::ui::Millisecond;
using weft::ui::Second;

// Records what the routines draw and which frames they ask for.
class recordingCanvas : public canvas {
 public:
  // Returned by now(); each test sets it to place the frame within a period or along the badge's
  // timeline.
  weft::ui::Time frameTime = 0;
  bool reduce = false;
  std::vector<float> rates;
  std::vector<weft::ui::Duration> afters;
  std::vector<std::string> ops;
  std::vector<Color> firstColors;  // of each op: its colour or first stop
  // Stays −1 until a polyline is drawn, so a test can tell an undrawn check from a drawn one.
  float lastUpTo = -1;

  weft::ui::Time now() override { return frameTime; }
  bool reduceMotion() override { return reduce; }
  void frameRate(float r) override { rates.push_back(r); }
  void after(weft::ui::Duration d) override { afters.push_back(d); }
  void fill(Rect, float, Color c) override { op("fill", c); }
  void stroke(Rect, float, float, Color c) override { op("stroke", c); }
  void linearGradient(Rect, float, float, bool, std::span<const gradientStop> s) override {
    op("linear", s.front().color);
  }
  void radialGradient(Rect, float, float, float, std::span<const gradientStop> s) override {
    op("radial", s.front().color);
  }
  // Width 0 is logged as a disc and anything wider as a ring: confetti and step dots are discs,
  // while the pulse, spinner track and badge ring are rings.
  void circle(float, float, float, float width, Color c) override {
    op(width > 0 ? "ring" : "disc", c);
  }
  void conicRing(float, float, float, float, float, std::span<const gradientStop> s) override {
    op("conic", s.front().color);
  }
  void polyline(std::span<const float>, float, float upTo, Color c) override {
    lastUpTo = upTo;
    op("polyline", c);
  }
  // Runs the painting in place between clip and unclip entries, so what was clipped shows in ops.
  void clip(Rect, float, const std::function<void()>& paint) override {
    ops.push_back("clip");
    paint();
    ops.push_back("unclip");
  }

 private:
  void op(const char* name, Color c) {
    ops.push_back(name);
    firstColors.push_back(c);
  }
};

// A frame time at the start of every period the routines use.
constexpr weft::ui::Time kPeriodStart = int64_t{18000} * 4600 * 5 * Millisecond;

const Rect kWindow{0, 0, 560, 648};
const Rect kButton{44, 400, 472, 44};
// 424 wide and 10 tall, so any fraction above 0 gives a fill at least 10 wide.
const Rect kTrack{68, 200, 424, 10};
const Rect kBadge{68, 100, 54, 54};

TEST(PaintRoutinesTest, ReduceMotionStillsEverythingAndAsksForNoFrames) {
  const setupPalette& p = darkPalette();
  recordingCanvas c;
  c.reduce = true;
  c.frameTime = kPeriodStart + 300 * Millisecond;  // mid-sweep, mid-burst
  drawAuroraBackdrop(c, p, screenInstalling, kWindow);
  drawLogoGlow(c, p, Rect{28, 52, 68, 68});
  drawPrimaryFace(c, kButton, p.accentHover, p.accent, p.accentDeep, true);
  drawSpinnerRing(c, p, Rect{52, 140, 58, 58});
  drawBarFill(c, p, kTrack, 0.5f);
  drawStepDot(c, p, Rect{90, 240, 8, 8}, true);
  // Entered 100 ms before the frame, yet with reduce motion the badge shows its final picture.
  drawBadge(c, p, kBadge, c.frameTime - 100 * Millisecond, true);
  // The still parts come in call order: three radial glows, the face, the spinner's grey ring and
  // conic sweep, the bar's fill, the step dot, then the badge's disc, outline and check.
  EXPECT_TRUE(c.rates.empty());
  EXPECT_TRUE(c.afters.empty());
  // No shimmer, band, head dot, pulse ring or burst: only the still parts,
  // and the badge's check fully drawn.
  EXPECT_EQ(c.ops,
            (std::vector<std::string>{"radial", "radial", "radial", "linear", "ring", "conic",
                                      "linear", "disc", "fill", "stroke", "polyline"}));
  EXPECT_EQ(c.lastUpTo, 1);
}

TEST(PaintRoutinesTest, BadgeEnteredLongAgoShowsTheFinalPictureWithoutFrames) {
  recordingCanvas c;
  // 80 s after entering is far past the 1.35 s timeline.
  c.frameTime = 90 * Second;
  drawBadge(c, lightPalette(), kBadge, 10 * Second, true);
  EXPECT_TRUE(c.rates.empty());
  EXPECT_EQ(c.ops, (std::vector<std::string>{"fill", "stroke", "polyline"}));
  EXPECT_EQ(c.lastUpTo, 1);

  recordingCanvas burst;
  // 200 ms in, the ring, the confetti and the growing disc are all showing, so 60 frames a second
  // are requested.
  burst.frameTime = 10 * Second + 200 * Millisecond;
  drawBadge(burst, lightPalette(), kBadge, 10 * Second, false);  // the trash badge
  EXPECT_EQ(burst.rates, std::vector<float>{60});
  EXPECT_EQ(burst.ops.front(), "ring");
  EXPECT_EQ(std::count(burst.ops.begin(), burst.ops.end(), "disc"), 10);  // confetti
  // With checkMark false the check is never drawn.
  EXPECT_EQ(std::count(burst.ops.begin(), burst.ops.end(), "polyline"), 0);
}

TEST(PaintRoutinesTest, ShimmerSweepsThenSleepsUntilTheNextSweep) {
  const setupPalette& p = darkPalette();
  recordingCanvas sweeping;
  // 400 ms is inside the 950 ms sweep.
  sweeping.frameTime = kPeriodStart + 400 * Millisecond;
  drawPrimaryFace(sweeping, kButton, p.accentHover, p.accent, p.accentDeep, true);
  EXPECT_EQ(sweeping.ops, (std::vector<std::string>{"linear", "clip", "linear", "unclip"}));
  EXPECT_EQ(sweeping.rates, std::vector<float>{60});
  EXPECT_TRUE(sweeping.afters.empty());

  recordingCanvas resting;
  // At 1000 ms the sweep is over, and the wake is 4600 − 1000 = 3600 ms.
  resting.frameTime = kPeriodStart + 1000 * Millisecond;
  drawPrimaryFace(resting, kButton, p.accentHover, p.accent, p.accentDeep, true);
  EXPECT_EQ(resting.ops, std::vector<std::string>{"linear"});
  EXPECT_TRUE(resting.rates.empty());
  EXPECT_EQ(resting.afters, std::vector<weft::ui::Duration>{3600 * Millisecond});

  recordingCanvas plain;  // shimmer off: the face only, never a frame
  plain.frameTime = kPeriodStart + 400 * Millisecond;
  drawPrimaryFace(plain, kButton, p.accentHover, p.accent, p.accentDeep, false);
  EXPECT_EQ(plain.ops, std::vector<std::string>{"linear"});
  EXPECT_TRUE(plain.rates.empty() && plain.afters.empty());
}

TEST(PaintRoutinesTest, BarFillDrawsNothingAtZeroAndABandWhileMoving) {
  const setupPalette& p = darkPalette();
  recordingCanvas empty;
  // m = 0 returns before any drawing or frame request.
  drawBarFill(empty, p, kTrack, 0);
  EXPECT_TRUE(empty.ops.empty());
  EXPECT_TRUE(empty.rates.empty());
  recordingCanvas moving;
  moving.frameTime = kPeriodStart + 500 * Millisecond;
  drawBarFill(moving, p, kTrack, 0.42f);
  // Face, clipped band, then head dot.
  EXPECT_EQ(moving.ops, (std::vector<std::string>{"linear", "clip", "linear", "unclip", "fill"}));
  // The fill gradient's first stop is accentDeep.
  EXPECT_EQ(moving.firstColors.front(), p.accentDeep);
  EXPECT_EQ(moving.rates, std::vector<float>{60});
}

TEST(PaintRoutinesTest, BackdropTakesTheMoodOfTheScreen) {
  for (const setupPalette* p : {&darkPalette(), &lightPalette()}) {
    struct Case {
      setupScreen s;
      Color mood;
    };
    for (const Case& c : {Case{screenInstallReady, p->accent}, Case{screenConfirmClose, p->warning},
                          Case{screenInstalling, p->accent}, Case{screenInstallDone, p->success},
                          Case{screenUninstallDone, p->success}, Case{screenError, p->danger}}) {
      recordingCanvas rc;
      // frameTime is 0 and motion is on, so the backdrop asks for 30 frames a second.
      drawAuroraBackdrop(rc, *p, c.s, kWindow);
      ASSERT_EQ(rc.firstColors.size(), 2u);
      const float k1 = p->dark ? 0.17f : 0.11f, k2 = p->dark ? 0.11f : 0.075f;
      // Each glow's first stop is its colour at the centre alpha k.
      EXPECT_EQ(rc.firstColors[0], c.mood.Alpha(k1)) << c.s;
      EXPECT_EQ(rc.firstColors[1], p->orbSecondary.Alpha(k2));
      EXPECT_EQ(rc.rates, std::vector<float>{30});
    }
  }
}

}  // namespace
}  // namespace lumio::setup
