// Present pacing: which frames are held, what a held frame presents, and how
// the frame runtime is woken after a present.
#include "weft/internal/gpu/present_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace weft::gpu {
namespace {

using scene::IRect;

constexpr displayState kOnScreen{.previousOnScreen = true, .canHold = true};
constexpr displayState kFree{.previousOnScreen = false, .canHold = true};

TEST(PresentPacingTest, HoldsOnlyWhileThePreviousFrameIsOnScreenAndAPostExists) {
  struct testCase {
    displayState display;
    presentStep want;
  };
  const testCase cases[] = {
      {{.previousOnScreen = true, .canHold = true}, presentStep::hold},
      {{.previousOnScreen = false, .canHold = true}, presentStep::now},
      {{.previousOnScreen = true, .canHold = false}, presentStep::now},
      {{.previousOnScreen = false, .canHold = false}, presentStep::now},
  };
  for (const testCase& c : cases) {
    presentPacing p;
    const IRect r{0, 0, 4, 4};
    EXPECT_EQ(p.Drawn(c.display, {&r, 1}, false), c.want)
        << c.display.previousOnScreen << c.display.canHold;
    EXPECT_EQ(p.Holding(), c.want == presentStep::hold);
  }
}

TEST(PresentPacingTest, TheHeldFrameIsTakenOnce) {
  presentPacing p;
  const IRect r{2, 3, 10, 12};
  ASSERT_EQ(p.Drawn(kOnScreen, {&r, 1}, false), presentStep::hold);
  auto held = p.TakeHeld();
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->full);
  EXPECT_EQ(held->rects, std::vector<IRect>{r});
  EXPECT_FALSE(p.Holding());
  EXPECT_FALSE(p.TakeHeld());
  // With nothing held, the next frame is judged by the display again.
  EXPECT_EQ(p.Drawn(kFree, {&r, 1}, false), presentStep::now);
}

TEST(PresentPacingTest, ANewerFrameReplacesTheHeldOneWithTheDamageOfBoth) {
  presentPacing p;
  const IRect first[] = {{0, 0, 10, 10}, {50, 50, 60, 60}};
  ASSERT_EQ(p.Drawn(kOnScreen, first, false), presentStep::hold);
  // Whether or not the display is free by now, the held frame goes first:
  // the newer one merges into it.
  const IRect second[] = {{5, 5, 20, 20}, {100, 0, 110, 10}};
  EXPECT_EQ(p.Drawn(kFree, second, false), presentStep::merged);
  // A rectangle that bridges two held ones joins all three.
  const IRect third[] = {{15, 15, 55, 55}};
  EXPECT_EQ(p.Drawn(kOnScreen, third, false), presentStep::merged);
  auto held = p.TakeHeld();
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->full);
  EXPECT_EQ(held->rects, (std::vector<IRect>{{100, 0, 110, 10}, {0, 0, 60, 60}}));
}

TEST(PresentPacingTest, AWholeFrameMakesTheHeldPresentWhole) {
  struct testCase {
    bool firstFull, secondFull;
  };
  for (const testCase c : {testCase{true, false}, testCase{false, true}}) {
    presentPacing p;
    const IRect r{0, 0, 8, 8};
    ASSERT_EQ(p.Drawn(kOnScreen, {&r, 1}, c.firstFull), presentStep::hold);
    ASSERT_EQ(p.Drawn(kOnScreen, {&r, 1}, c.secondFull), presentStep::merged);
    auto held = p.TakeHeld();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->full) << c.firstFull;
    EXPECT_TRUE(held->rects.empty());
  }
}

TEST(PresentPacingTest, ReleaseDropsTheHeldFrame) {
  presentPacing p;
  const IRect r{0, 0, 8, 8};
  ASSERT_EQ(p.Drawn(kOnScreen, {&r, 1}, false), presentStep::hold);
  p.Release();
  EXPECT_FALSE(p.Holding());
  // The present posted before the release finds nothing to present.
  EXPECT_FALSE(p.TakeHeld());
}

TEST(PresentPacingTest, CheapFramesWaitForTheComposition) {
  struct testCase {
    int64_t cost, period;
    wakeRule want;
  };
  const testCase cases[] = {
      // 60 Hz: three quarters are 12,499,999.5 ns.
      {0, 16'666'666, wakeRule::afterComposition},
      {12'499'999, 16'666'666, wakeRule::afterComposition},
      {12'500'000, 16'666'666, wakeRule::atOnce},
      // A period that divides evenly: exactly three quarters wakes at once.
      {14'999'999, 20'000'000, wakeRule::afterComposition},
      {15'000'000, 20'000'000, wakeRule::atOnce},
      // 120 Hz.
      {6'249'999, 8'333'333, wakeRule::afterComposition},
      {6'250'000, 8'333'333, wakeRule::atOnce},
      // No period: 60 Hz is assumed.
      {12'499'999, 0, wakeRule::afterComposition},
      {12'500'000, 0, wakeRule::atOnce},
      {12'500'000, -1, wakeRule::atOnce},
      // A cost that was never measured.
      {kUnmeasuredFrameCost, 16'666'666, wakeRule::atOnce},
      {kUnmeasuredFrameCost, 0, wakeRule::atOnce},
  };
  for (const testCase& c : cases) {
    EXPECT_EQ(WakeAfterPresent(c.cost, c.period), c.want) << c.cost << " of " << c.period;
  }
}

TEST(PresentPacingTest, WithoutAMeasuredCostTheRuntimeIsWokenAtOnce) {
  struct testCase {
    frameTiming timing;
    wakeRule want;
  };
  const testCase cases[] = {
      {{.queries = true, .cost = 1'000'000, .period = 16'666'666}, wakeRule::afterComposition},
      // No queries: a cost of one hour, whatever a stale reading says.
      {{.queries = false, .cost = 1'000'000, .period = 16'666'666}, wakeRule::atOnce},
      {{.queries = false, .cost = {}, .period = 0}, wakeRule::atOnce},
      // Queries, but no reading has come back yet.
      {{.queries = true, .cost = {}, .period = 16'666'666}, wakeRule::atOnce},
      // Uncapped frames never wait.
      {{.queries = true, .cost = 1'000'000, .period = 16'666'666, .uncapped = true},
       wakeRule::atOnce},
  };
  for (const testCase& c : cases) {
    presentPacing p;
    EXPECT_EQ(p.Presented(c.timing), c.want)
        << c.timing.queries << " " << c.timing.cost.value_or(-1) << " " << c.timing.uncapped;
  }
}

TEST(PresentPacingTest, DescribesTheLastFrame) {
  presentPacing p;
  EXPECT_EQ(p.Describe(), "");
  const IRect r{0, 0, 8, 8};
  p.Drawn(kOnScreen, {&r, 1}, false);
  EXPECT_EQ(p.Describe(), "held until the display takes it");
  p.TakeHeld();
  p.Presented({.queries = true, .cost = 1'250'000, .period = 16'666'666});
  EXPECT_EQ(p.Describe(),
            "held, then presented; cost 1.25 ms of a 16.67 ms refresh, next frame after the "
            "composition");
  p.Drawn(kFree, {&r, 1}, false);
  p.Presented({.queries = true, .cost = 14'000'000, .period = 0});
  EXPECT_EQ(p.Describe(),
            "presented at once; cost 14.00 ms of a 16.67 ms refresh, next frame at once");
  p.Drawn(kFree, {&r, 1}, false);
  p.Presented({.queries = false});
  EXPECT_EQ(p.Describe(),
            "presented at once; cost not measured (no timing queries), next frame at once");
}

}  // namespace
}  // namespace weft::gpu
