#include <gtest/gtest.h>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// Drives vsync-paced frame events for one second while a paint callback
// keeps asking for continuous repaints at `rate`; returns the frames shown.
int framesShownInOneSecond(float refresh, float rate, std::vector<float>* rates = nullptr) {
  Harness h;
  h.host.refresh = refresh;
  h.host.captureTree = false;
  h.rt->paintStep = [rate](engine& rt, bool) { rt.animationFrameRate(rate); };
  h.frame();
  const size_t before = h.host.presents.size();
  const Time period = static_cast<Time>(1e9 / refresh);
  const int vsyncs = static_cast<int>(refresh + 0.5f);
  for (int i = 0; i < vsyncs; ++i) {
    h.host.clock += period;
    if (!h.host.frameRequested) continue;
    h.host.frameRequested = false;
    h.rt->frameEvent();
  }
  if (rates != nullptr) *rates = h.host.frameRates;
  return static_cast<int>(h.host.presents.size() - before);
}

TEST(PacingTest, RepaintRateIsPacedToWholeVsyncIntervals) {
  struct Case {
    float refresh, rate;
    int frames;  // in one second
  };
  // every = refresh / rate − 0.05 rounded up; below 2 is the full rate. The
  // paced rate never exceeds the requested one by more than 5 %.
  const Case cases[] = {
      {60, 60, 60},   // full rate
      {60, 58, 60},   // 0.98: full rate
      {60, 40, 30},   // 1.45: every second vsync
      {60, 30, 30},   // 1.95: every second vsync
      {60, 24, 20},   // 2.45: every third vsync
      {60, 20, 20},   // every third vsync
      {60, 15, 15},   // every fourth
      {144, 60, 48},  // 2.35: every third
  };
  for (const Case& c : cases) {
    EXPECT_EQ(framesShownInOneSecond(c.refresh, c.rate), c.frames)
        << c.refresh << " Hz at " << c.rate;
  }
}

TEST(PacingTest, PacedRateIsSentOnceAndResetByABuildRequest) {
  std::vector<float> rates;
  framesShownInOneSecond(60, 20, &rates);
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.front(), 20);
  EXPECT_EQ(rates.size(), 1u);

  Harness h;
  h.rt->paintStep = [](engine& rt, bool) { rt.animationFrameRate(20); };
  h.frame();
  EXPECT_EQ(h.host.frameRates, std::vector<float>{20});
  h.rt->paintStep = nullptr;
  h.rt->invalidateEvent();  // a full frame at the full rate
  EXPECT_EQ(h.host.frameRates, (std::vector<float>{20, 0}));
}

TEST(PacingTest, RepaintOnlyFramesSkipBuildAndLayout) {
  Harness h;
  int builds = 0;
  h.view = [&](Context& c) {
    ++builds;
    Text(c, "x");
  };
  int paints = 0;
  h.rt->paintStep = [&](engine& rt, bool) {
    if (++paints < 3) rt.animationFrameRate(60);
  };
  h.frame();
  h.host.pump(*h.rt);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(paints, 3);
  ASSERT_EQ(h.host.presents.size(), 3u);
  EXPECT_FALSE(h.host.presents[0].repaintOnly);
  EXPECT_TRUE(h.host.presents[1].repaintOnly);
  EXPECT_TRUE(h.host.presents[2].repaintOnly);
  // A change of size needs a full frame even when only a repaint was wanted.
  h.rt->paintStep = [&](engine& rt, bool) { rt.animationFrameRate(60); };
  h.frame();
  const int before = builds;
  h.host.contentSize.W = 500;
  h.host.pump(*h.rt, 1);
  EXPECT_EQ(builds, before + 1);
  EXPECT_FALSE(h.host.presents.back().repaintOnly);
}

TEST(PacingTest, TimedRepaintWakesOnlyWhenDue) {
  Harness h;
  h.rt->paintStep = [](engine& rt, bool repaintOnly) {
    if (!repaintOnly) rt.repaintAfter(100 * Millisecond);
  };
  h.frame();
  const Time due = h.host.clock + 100 * Millisecond;
  EXPECT_EQ(h.host.repaintAt, due);
  EXPECT_FALSE(h.host.frameRequested);
  h.host.clock = due - 5 * Millisecond;  // early wake-up: ignored
  h.rt->repaintWake();
  EXPECT_FALSE(h.host.frameRequested);
  h.host.clock = due;
  h.rt->repaintWake();
  EXPECT_TRUE(h.host.frameRequested);
  h.host.pump(*h.rt);
  EXPECT_TRUE(h.host.presents.back().repaintOnly);
}

}  // namespace
}  // namespace weft::ui
