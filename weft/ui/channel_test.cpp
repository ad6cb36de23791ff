#include "weft/ui/channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace weft::ui {
namespace {

constexpr Duration kFrame = 16'666'667;  // 60 Hz
constexpr Time kStart = Second;

// The unit step response of a damped oscillator written from its damping
// ratio ζ and natural frequency ω: the remaining fraction of the distance at
// time t (seconds), starting at rest.
double remaining(double zeta, double omega, double t) {
  if (zeta < 1) {
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
  }
  if (zeta == 1) return (1 + omega * t) * std::exp(-omega * t);
  const double s = std::sqrt(zeta * zeta - 1);
  const double r1 = -omega * (zeta - s), r2 = -omega * (zeta + s);
  return (r1 * std::exp(r2 * t) - r2 * std::exp(r1 * t)) / (r1 - r2);
}

Animation springOf(Duration d, float bounce) {
  Animation a;
  a.Spring.Duration = d;
  a.Spring.Bounce = bounce;
  return a;
}

Animation curveOf(Duration d, Ease e = nullptr) {
  Animation a;
  a.Duration = d;
  a.Ease = std::move(e);
  return a;
}

// Springs stepped frame by frame follow the closed-form motion, and come to
// rest in the frame where the closed form is within the rest threshold (0.001
// in position, ω × 0.001 in velocity). The setup's presets are in the table.
TEST(ChannelTest, SpringsFollowTheDampedOscillator) {
  struct springCase {
    Duration duration;
    float bounce;
  };
  const springCase cases[] = {
      {0, 0},                      // the default: 500 ms, critically damped
      {220 * Millisecond, 0.16f},  // setup presets
      {300 * Millisecond, 0.12f},
      {360 * Millisecond, 0.14f},
      {320 * Millisecond, 0},
      {150 * Millisecond, 0.5f},   // lively
      {400 * Millisecond, -0.4f},  // overdamped
  };
  constexpr float kDistance = 100;
  constexpr double kPositionTolerance = 1e-3;  // of 100 units
  for (const springCase& sc : cases) {
    SCOPED_TRACE(testing::Message() << sc.duration / Millisecond << " ms, bounce " << sc.bounce);
    const double seconds = sc.duration == 0 ? 0.5 : static_cast<double>(sc.duration) / 1e9;
    const double omega = 2 * std::numbers::pi / seconds;
    const double zeta = sc.bounce >= 0 ? 1 - sc.bounce : 1 / (1 + sc.bounce);
    channel ch = channel::at_rest(0, kStart);
    ch.retarget(kDistance, springOf(sc.duration, sc.bounce), kStart);
    // The frame in which the closed form first lies within the threshold.
    int expectRest = -1;
    for (int f = 1; f < 600 && expectRest < 0; ++f) {
      const double t = f * static_cast<double>(kFrame) / 1e9, h = 1e-6;
      const double x = kDistance * remaining(zeta, omega, t);
      const double v =
          kDistance * (remaining(zeta, omega, t + h) - remaining(zeta, omega, t - h)) / (2 * h);
      if (std::fabs(x) <= 0.001 && std::fabs(v) <= omega * 0.001) expectRest = f;
    }
    ASSERT_GT(expectRest, 0);
    int rested = -1;
    float peak = 0;
    for (int f = 1; f <= expectRest + 5; ++f) {
      ch.advance(kStart + f * kFrame);
      peak = std::max(peak, ch.value);
      if (!ch.moving) {
        rested = f;
        break;
      }
      const double t = static_cast<double>(f * kFrame) / 1e9;
      ASSERT_NEAR(ch.value, kDistance * (1 - remaining(zeta, omega, t)), kPositionTolerance)
          << "frame " << f;
    }
    // Settle time within one frame of the closed form's.
    EXPECT_NEAR(rested, expectRest, 1);
    EXPECT_EQ(ch.value, kDistance);
    EXPECT_EQ(ch.velocity, 0);
    if (sc.bounce > 0) {
      EXPECT_GT(peak, kDistance);  // overshoots
    } else {
      EXPECT_LE(peak, kDistance);  // critically damped or overdamped: never
    }
  }
}

TEST(ChannelTest, EasedCurveValuesAtSetTimes) {
  channel ch = channel::at_rest(0, kStart);
  ch.retarget(100, curveOf(140 * Millisecond), kStart);  // EaseOut: 1 − (1 − p)³
  const struct {
    Duration at;
    float value;
  } points[] = {
      {35 * Millisecond, 57.8125f}, {70 * Millisecond, 87.5f}, {105 * Millisecond, 98.4375f}};
  for (const auto& p : points) {
    ch.advance(kStart + p.at);
    EXPECT_NEAR(ch.value, p.value, 1e-3) << p.at / Millisecond << " ms";
    EXPECT_TRUE(ch.moving);
  }
  // Slope of EaseOut at p = 0.5 is 3 × 0.25: 0.75 × 100 units per 0.14 s.
  ch.advance(kStart + 70 * Millisecond);
  ch.advance(kStart + 140 * Millisecond);
  EXPECT_EQ(ch.value, 100);
  EXPECT_FALSE(ch.moving);

  channel lin = channel::at_rest(10, kStart);
  lin.retarget(20, curveOf(100 * Millisecond, [](float t) { return t; }), kStart);
  lin.advance(kStart + 25 * Millisecond);
  EXPECT_NEAR(lin.value, 12.5f, 1e-4);
  EXPECT_NEAR(lin.velocity, 100, 0.1);  // 10 units in 0.1 s
}

TEST(ChannelTest, InterruptedCurveRestartsWithItsFullDuration) {
  channel ch = channel::at_rest(0, kStart);
  const Animation a = curveOf(140 * Millisecond);
  ch.retarget(100, a, kStart);
  ch.advance(kStart + 70 * Millisecond);
  ASSERT_NEAR(ch.value, 87.5f, 1e-3);
  ch.retarget(0, a, kStart + 70 * Millisecond);
  EXPECT_NEAR(ch.value, 87.5f, 1e-3);  // no jump
  ch.advance(kStart + 140 * Millisecond);
  EXPECT_NEAR(ch.value, 87.5f * 0.125f, 1e-3);  // half way through the new 140 ms
  ch.advance(kStart + 209 * Millisecond);
  EXPECT_TRUE(ch.moving);
  ch.advance(kStart + 210 * Millisecond);
  EXPECT_EQ(ch.value, 0);
  EXPECT_FALSE(ch.moving);
}

// A spring retargeted in flight keeps its value and its velocity: over the
// next millisecond it moves on by about velocity × 1 ms, where a spring that
// restarted at rest would barely move.
TEST(ChannelTest, RetargetedSpringKeepsValueAndVelocity) {
  const Animation a = springOf(300 * Millisecond, 0.12f);
  channel ch = channel::at_rest(0, kStart);
  ch.retarget(100, a, kStart);
  const Time mid = kStart + 100 * Millisecond;
  ch.advance(mid);
  const float value = ch.value, velocity = ch.velocity;
  ASSERT_GT(velocity, 100);  // still moving fast toward 100
  ch.retarget(50, a, mid);
  EXPECT_EQ(ch.value, value);
  EXPECT_EQ(ch.velocity, velocity);
  ch.advance(mid + Millisecond);
  EXPECT_NEAR(ch.value, value + velocity * 0.001f, 0.05f);
  // Then it turns toward the new target and rests there.
  for (int f = 1; f < 120; ++f) ch.advance(mid + f * kFrame);
  EXPECT_FALSE(ch.moving);
  EXPECT_EQ(ch.value, 50);

  // A given initial velocity replaces the carried one.
  channel kick = channel::at_rest(0, kStart);
  Animation fast = a;
  fast.Spring.Velocity = -400;
  kick.retarget(10, fast, kStart);
  EXPECT_EQ(kick.velocity, -400);
  kick.advance(kStart + Millisecond);
  EXPECT_LT(kick.value, 0);
}

TEST(ChannelTest, DelayedRetargetStartsAtItsTime) {
  channel ch = channel::at_rest(5, kStart);
  Animation a = curveOf(100 * Millisecond, [](float t) { return t; });
  a.Delay = 50 * Millisecond;
  ch.aim(15, a, kStart);
  EXPECT_TRUE(ch.active());
  EXPECT_EQ(ch.goal(), 15);
  ch.advance(kStart + 40 * Millisecond);
  EXPECT_EQ(ch.value, 5);
  ch.advance(kStart + 100 * Millisecond);  // 50 ms into the change
  EXPECT_NEAR(ch.value, 10, 1e-4);
  ch.advance(kStart + 150 * Millisecond);
  EXPECT_EQ(ch.value, 15);
  EXPECT_FALSE(ch.active());
}

TEST(ChannelTest, NegativeDurationJumps) {
  channel ch = channel::at_rest(0, kStart);
  Animation jump;
  jump.Duration = -1;
  ch.retarget(7, jump, kStart);
  EXPECT_EQ(ch.value, 7);
  EXPECT_FALSE(ch.active());
}

}  // namespace
}  // namespace weft::ui
