/*
 * Tests spring derivation against the formulas and checks that each kind of invalid option dies
 * with its panic message. It also tests that AnimateTo and AnimateColor are recorded on the node
 * and return their targets until the engine's animateValue hook is set, and it checks EaseOut at
 * three points.
 */
#include "weft/ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

TEST(AnimationTest, SpringConstantsFromDurationAndBounce) {
  SpringOptions s;
  s.Duration = 360 * Millisecond;
  s.Bounce = 0.14f;
  springPhysics p = physicsOf(s);
  const double omega = 2 * std::numbers::pi / 0.36;
  EXPECT_NEAR(p.k, omega * omega, 1e-2);
  // Mass is 1, so c = 2ωζ with ζ = 1 − 0.14.
  EXPECT_NEAR(p.c, 2 * omega * 0.86, 1e-3);
  EXPECT_FLOAT_EQ(p.m, 1);
  EXPECT_FLOAT_EQ(p.eps, 0.001f);
  SpringOptions def;  // the zero value: 500 ms, no bounce
  // The zero options give ω = 2π/0.5 ≈ 12.57 and ζ 1, so c ≈ 25.13.
  EXPECT_NEAR(physicsOf(def).c, 2 * (2 * std::numbers::pi / 0.5), 1e-3);
  SpringOptions neg;
  neg.Bounce = -0.5f;  // zeta = 1 / (1 + bounce)
  // Here ζ is 2, which doubles c to ≈ 50.27.
  EXPECT_NEAR(physicsOf(neg).c, 2 * (2 * std::numbers::pi / 0.5) * 2, 1e-2);
}

TEST(AnimationTest, InvalidOptionsPanic) {
  SpringOptions both;
  both.Stiffness = 200;
  both.Bounce = 0.1f;
  // A nonzero Stiffness together with a nonzero Bounce mixes the two forms.
  EXPECT_DEATH(physicsOf(both), "ui: a spring takes Duration and Bounce or Stiffness and Damping");
  SpringOptions bounce;
  // Bounce must lie strictly inside (−1, 1), so 1 is rejected.
  bounce.Bounce = 1;
  EXPECT_DEATH(physicsOf(bounce), "ui: spring Bounce must be between -1 and 1");
  SpringOptions negative;
  negative.Mass = -1;
  EXPECT_DEATH(physicsOf(negative), "ui: spring options must not be negative");
  SpringOptions nan;
  nan.Damping = NAN;
  EXPECT_DEATH(physicsOf(nan), "ui: spring values must be finite");
  Animation late;
  late.Delay = -1;
  EXPECT_DEATH(validateAnimation(late), "ui: animation durations must not be negative");
}

TEST(AnimationTest, RequestsAreRecordedAndJumpUntilAnimated) {
  Harness h;
  float target = 1.012f, got = 0;
  Color colour;
  uint64_t id = 0;
  const node* seen = nullptr;
  h.view = [&](Context& c) {
    Element b = ButtonBase(c);
    id = b.id();
    Animation a;
    a.Duration = 140 * Millisecond;
    got = b.AnimateTo("sc", target, a);
    colour = b.AnimateColor("bg", Hex("#336699"), Animation{});
    b.Transition(ElementTransition{});
    seen = b.resolve();
    // Both requests sit on the node in call order, so index 1 is the colour request.
    ASSERT_EQ(seen->extras().anims.size(), 2u);
    EXPECT_FLOAT_EQ(seen->extras().anims[0].target, target);
    EXPECT_TRUE(seen->extras().anims[1].color);
    EXPECT_TRUE(seen->extras().transition.has_value());
  };
  h.frame();
  // With no animateValue hook, AnimateTo returns its target unchanged.
  EXPECT_FLOAT_EQ(got, 1.012f);
  EXPECT_EQ(colour, Hex("#336699"));
  // The animation layer's seam decides the shown value once attached.
  h.rt->animateValue = [](state&, const animRequest& r) { return r.target / 2; };
  target = 0.985f;
  h.frame();
  EXPECT_FLOAT_EQ(got, 0.985f / 2);
}

TEST(AnimationTest, NonFiniteTargetsPanic) {
  Harness h;
  h.view = [&](Context& c) { Box(c).AnimateTo("x", INFINITY, Animation{}); };
  // The non-finite target is caught while the frame builds the view.
  EXPECT_DEATH(h.frame(), "ui: animation values must be finite");
}

TEST(AnimationTest, EaseOutIsCubic) {
  EXPECT_FLOAT_EQ(EaseOut(0), 0);
  // 1 − 0.5³ = 0.875.
  EXPECT_FLOAT_EQ(EaseOut(0.5f), 0.875f);
  EXPECT_FLOAT_EQ(EaseOut(1), 1);
}

}  // namespace
}  // namespace weft::ui
