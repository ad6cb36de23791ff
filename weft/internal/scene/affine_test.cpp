/*
 * Checks the transform helpers: exact quarter-turn rotations and angle reduction, the inner-first
 * order of Mul, inverse round trips including a projective matrix, normalisation and rejection in
 * AffineFromMatrix, and the box of a rotated rectangle.
 */
#include "weft/internal/scene/affine.h"

#include <gtest/gtest.h>

namespace weft::scene {
namespace {

TEST(Rotation, QuarterTurnsAreExactAndFullTurnIsIdentity) {
  Affine r90 = Rotation(90);
  EXPECT_TRUE(r90.Set);
  EXPECT_EQ(r90.A, 0.f);
  EXPECT_EQ(r90.B, 1.f);
  EXPECT_EQ(r90.C, -1.f);
  EXPECT_EQ(r90.D, 0.f);
  Affine r180 = Rotation(-180);
  EXPECT_EQ(r180.A, -1.f);
  EXPECT_EQ(r180.D, -1.f);
  EXPECT_EQ(r180.B, 0.f);
  EXPECT_FALSE(Rotation(360).Set);
  EXPECT_FALSE(Rotation(0).Set);
  // 450 reduces to 90 by the IEEE remainder, so the whole struct compares equal, flags included.
  EXPECT_EQ(Rotation(450), r90);
}

TEST(Affine, MulComposesInnerFirst) {
  Affine t = Affine::Translate(10, 0);
  Affine r = Rotation(90);
  Point p = t.Mul(r).Apply(1, 0);  // rotate (1,0) → (0,1), then move
  EXPECT_FLOAT_EQ(p.X, 10);
  EXPECT_FLOAT_EQ(p.Y, 1);
  Point q = r.Mul(t).Apply(1, 0);  // move → (11,0), then rotate → (0,11)
  EXPECT_NEAR(q.X, 0, 1e-6);
  EXPECT_FLOAT_EQ(q.Y, 11);
}

TEST(Affine, InverseRoundTripsIncludingProjective) {
  Affine t;
  t.Set = true;
  // The small G and H make this projective, so the round trip exercises the perspective divide and
  // the full adjugate; the tolerance absorbs float rounding.
  t.A = 2, t.B = 0.5f, t.C = -0.25f, t.D = 1.5f, t.X = 7, t.Y = -3, t.G = 0.001f, t.H = 0.002f;
  auto inv = t.Inverse();
  ASSERT_TRUE(inv.has_value());
  for (Point p : {Point{0, 0}, Point{10, 20}, Point{-5, 33}}) {
    Point q = inv->Apply(t.Apply(p));
    EXPECT_NEAR(q.X, p.X, 1e-3);
    EXPECT_NEAR(q.Y, p.Y, 1e-3);
  }
  Affine singular;
  singular.Set = true;
  // The second column is twice the first, so det = 1·4 − 2·2 = 0.
  singular.A = 1, singular.C = 2, singular.B = 2, singular.D = 4;
  EXPECT_FALSE(singular.Inverse().has_value());
}

TEST(Affine, FromMatrixNormalisesAndRejects) {
  // Scaling every entry by 2, k included, normalises to the identity: unset but valid.
  double ident2[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  EXPECT_FALSE(AffineFromMatrix(ident2).Set);
  EXPECT_FALSE(AffineFromMatrix(ident2).Invalid);
  double behind[9] = {1, 0, 4, 0, 1, 0, 0, 0, -2};
  Affine b = AffineFromMatrix(behind);
  EXPECT_TRUE(b.Behind);
  EXPECT_FLOAT_EQ(b.X, 2);
  double tiny[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1e-13};
  EXPECT_TRUE(AffineFromMatrix(tiny).Invalid);
  double nan[9] = {1, 0, 0, 0, 1, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_TRUE(AffineFromMatrix(nan).Invalid);
}

TEST(Affine, BoundsOfRotatedRect) {
  // A 90° turn maps (x, y) to (−y, x), so the corners go to (0,0), (0,10), (−20,10) and (−20,0),
  // giving x in [−20, 0] and y in [0, 10].
  Rect b = Rotation(90).Bounds(Rect{0, 0, 10, 20});
  EXPECT_FLOAT_EQ(b.X, -20);
  EXPECT_FLOAT_EQ(b.Y, 0);
  EXPECT_FLOAT_EQ(b.W, 20);
  EXPECT_FLOAT_EQ(b.H, 10);
}

}  // namespace
}  // namespace weft::scene
