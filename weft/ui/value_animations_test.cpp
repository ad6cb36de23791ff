#include "weft/ui/value_animations.h"

#include <gtest/gtest.h>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

constexpr Duration kFrame = 16'666'667;  // 60 Hz

Animation springOf(Duration d, float bounce) {
  Animation a;
  a.Spring.Duration = d;
  a.Spring.Bounce = bounce;
  return a;
}

Animation linear(Duration d) {
  Animation a;
  a.Duration = d;
  a.Ease = [](float t) { return t; };
  return a;
}

// Runs the next frame one 60 Hz period later.
void nextFrame(Harness& h) {
  h.host.clock += kFrame;
  h.frame();
}

TEST(AnimateToTest, FirstBuildShowsTheTargetThenMovesFromIt) {
  Harness h;
  float target = 1.012f, got = 0;
  Animation a;
  a.Duration = 140 * Millisecond;
  h.view = [&](Context& c) { got = ButtonBase(c).AnimateTo("sc", target, a); };
  h.frame();
  EXPECT_EQ(got, 1.012f);
  EXPECT_FALSE(h.host.frameRequested);
  target = 0.985f;
  nextFrame(h);
  EXPECT_EQ(got, 1.012f);  // the change starts at this frame's time
  EXPECT_TRUE(h.host.frameRequested);
  nextFrame(h);
  EXPECT_LT(got, 1.012f);
  EXPECT_GT(got, 0.985f);
  for (int i = 0; i < 10; ++i) nextFrame(h);
  EXPECT_EQ(got, 0.985f);
}

// Two elements move alike until one of them gets a new target: in that frame
// it shows the same value as its twin (no jump), and in the next it has moved
// on in the same direction, carried by its velocity.
TEST(AnimateToTest, TargetChangedInFlightContinuesFromValueAndVelocity) {
  Harness h;
  float targetA = 0, targetB = 0, a0 = 0, b0 = 0;
  h.view = [&](Context& c) {
    a0 = Box(c).AnimateTo("x", targetA, springOf(300 * Millisecond, 0.12f));
    b0 = Box(c).AnimateTo("x", targetB, springOf(300 * Millisecond, 0.12f));
  };
  h.frame();
  targetA = targetB = 100;
  for (int i = 0; i < 6; ++i) nextFrame(h);
  const float before = b0;
  ASSERT_GT(before, 20);
  ASSERT_LT(before, 90);
  targetB = 10;
  nextFrame(h);
  EXPECT_EQ(b0, a0);
  const float atChange = b0;
  nextFrame(h);
  EXPECT_GT(b0, atChange);  // still heading up although the target is below
  // It settles at the new target.
  for (int i = 0; i < 120; ++i) nextFrame(h);
  EXPECT_EQ(b0, 10);
  EXPECT_EQ(a0, 100);
}

TEST(AnimateToTest, ReducedMotionJumpsButColoursStillFade) {
  Harness h;
  h.host.prefs.ReduceMotion = true;
  float target = 0, value = 0, nonMotion = 0;
  Color colourTarget = Hex("#000000"), colour;
  h.view = [&](Context& c) {
    Element b = Box(c);
    value = b.AnimateTo("v", target, linear(100 * Millisecond));
    Animation nm = linear(100 * Millisecond);
    nm.NonMotion = true;
    nonMotion = b.AnimateTo("n", target, nm);
    colour = b.AnimateColor("c", colourTarget, linear(100 * Millisecond));
  };
  h.frame();
  target = 10;
  colourTarget = Hex("#ffffff");
  nextFrame(h);
  h.host.clock += 50 * Millisecond;
  h.frame();
  EXPECT_EQ(value, 10);
  EXPECT_NEAR(nonMotion, 5, 1e-3);
  EXPECT_EQ(colour, RGBA(128, 128, 128, 255));
}

TEST(AnimateColorTest, MixesInOklabOrWithPremultipliedBytes) {
  Harness h;
  Color target = Hex("#ff0000"), fadeTarget = target, oklab, bytes, fade;
  h.view = [&](Context& c) {
    Element b = Box(c);
    Animation a = linear(100 * Millisecond);
    bytes = b.AnimateColor("bytes", target, a);
    a.Oklab = true;
    oklab = b.AnimateColor("oklab", target, a);
    // Toward transparent: the colour keeps its hue while alpha falls.
    fade = b.AnimateColor("fade", fadeTarget, linear(100 * Millisecond));
  };
  h.frame();
  target = Hex("#0000ff");
  fadeTarget = RGBA(0, 0, 255, 0);
  nextFrame(h);
  h.host.clock += 50 * Millisecond;
  h.frame();
  // The Oklab midpoint of red and blue is a violet of about (140, 83, 162);
  // the sRGB one is (128, 0, 128).
  EXPECT_NEAR(oklab.R, 140, 2);
  EXPECT_NEAR(oklab.G, 83, 2);
  EXPECT_NEAR(oklab.B, 162, 2);
  EXPECT_EQ(bytes, RGBA(128, 0, 128, 255));
  EXPECT_EQ(fade, RGBA(255, 0, 0, 128));
  h.host.clock += 50 * Millisecond;
  h.frame();
  EXPECT_EQ(oklab, Hex("#0000ff"));
  EXPECT_EQ(bytes, Hex("#0000ff"));
}

TEST(AnimateColorTest, PremultipliedMixOfPlainColours) {
  // Half way from opaque red to transparent: alpha halves, the colour stays red.
  EXPECT_EQ(mixAnimated(RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 0), 0.5f, false),
            RGBA(255, 0, 0, 128));
  // A quarter of the way from a faint blue to opaque red: the red already
  // outweighs the faint blue (premultiplied), alpha 0.2 + 0.8 × 0.25.
  EXPECT_EQ(mixAnimated(RGBA(0, 0, 255, 51), RGBA(255, 0, 0, 255), 0.25f, false),
            RGBA(159, 0, 96, 102));
  EXPECT_EQ(mixAnimated(RGBA(0, 0, 255, 0), RGBA(0, 0, 0, 0), 0.5f, false), Transparent);
}

TEST(AnimateToTest, DelayHoldsTheValueThenMoves) {
  Harness h;
  float target = 0, got = 0;
  h.view = [&](Context& c) {
    Animation a = linear(100 * Millisecond);
    a.Delay = 50 * Millisecond;
    got = Box(c).AnimateTo("d", target, a);
  };
  h.frame();
  target = 100;
  nextFrame(h);
  EXPECT_TRUE(h.host.frameRequested);  // waiting counts as moving
  h.host.clock += 40 * Millisecond;
  h.frame();
  EXPECT_EQ(got, 0);
  h.host.clock += 60 * Millisecond;  // 50 ms into the change
  h.frame();
  EXPECT_NEAR(got, 50, 1e-3);
}

// While a spring moves every frame asks for the next one; once everything
// has settled no frame is asked for: none in 5 s of fake time.
TEST(AnimateToTest, FramesAreRequestedOnlyWhileSomethingMoves) {
  Harness h;
  float target = 0, got = 0;
  h.view = [&](Context& c) {
    got = Box(c).AnimateTo("s", target, springOf(360 * Millisecond, 0.14f));
  };
  h.frame();
  target = 240;
  h.rt->requestFrame();
  int moving = 0;
  while (h.host.frameRequested && moving < 600) {
    nextFrame(h);
    ++moving;
    if (got != target) {
      EXPECT_TRUE(h.host.frameRequested) << "frame " << moving;
    }
  }
  EXPECT_EQ(got, target);
  EXPECT_GT(moving, 10);
  EXPECT_LT(moving, 60);  // a 360 ms spring settles within a second
  int idle = 0;
  for (Time end = h.host.clock + 5 * Second; h.host.clock < end;) {
    h.host.clock += kFrame;
    if (!h.host.frameRequested && h.host.repaintAt == 0 && h.host.afterAt == 0) continue;
    h.frame();
    ++idle;
  }
  EXPECT_EQ(idle, 0);
}

}  // namespace
}  // namespace weft::ui
