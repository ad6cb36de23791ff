// Affine: the transform of scene operations. A value type: eight floats and
// two flags. The zero value is "not set", which every consumer treats as the
// identity, so an Op that never had a transform needs no initialisation.
//
// A point (x, y) maps to (A·x + C·y + X, B·x + D·y + Y). When G or H is
// non-zero the transform is projective: w = G·x + H·y + 1 (− 1 when Behind)
// and the result is divided by max(w, 1e-6).
#pragma once

#include <optional>

namespace weft::scene {

struct Point {
  float X = 0, Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A float rectangle: origin and size (sizes may be negative where an op
// allows flipping; most consumers normalise first).
struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
  bool Empty() const { return !(W > 0) || !(H > 0); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Affine {
  float A = 0, B = 0, C = 0, D = 0, X = 0, Y = 0, G = 0, H = 0;
  bool Set = false;     // not the identity
  bool Behind = false;  // the projective w is measured behind the viewer
  // A matrix that could not be normalised; ops drawn with it are skipped.
  bool Invalid = false;

  friend bool operator==(const Affine&, const Affine&) = default;

  static Affine Identity() { return Affine{}; }
  static Affine Translate(float tx, float ty);
  static Affine Scale(float sx, float sy);

  // The effective coefficients: the identity when not set.
  float a() const { return Set ? A : 1.f; }
  float d() const { return Set ? D : 1.f; }

  bool Projective() const { return Set && (G != 0 || H != 0); }
  // A pure translation: A = D = 1 and B = C = G = H = 0 (or not set).
  bool PureTranslation() const;

  // Maps a point (projective division included).
  Point Apply(Point p) const;
  Point Apply(float x, float y) const { return Apply(Point{x, y}); }

  // The composition "first `inner`, then this": Mul(inner).Apply(p) ==
  // Apply(inner.Apply(p)).
  Affine Mul(const Affine& inner) const;

  // The inverse transform, or nothing when the matrix is singular.
  std::optional<Affine> Inverse() const;

  // The axis-aligned box of the transformed rectangle (its four corners).
  Rect Bounds(const Rect& r) const;
};

// The rotation by `degrees` (clockwise on screen, y pointing down). The angle
// is reduced with the IEEE remainder by 360; exactly 0 gives "not set"; ±90
// and 180 give exact 0/±1 matrices.
Affine Rotation(double degrees);

// Turns a row-major 3 × 3 matrix [a c x; b d y; g h k] into an Affine by
// dividing by |k|. Fails (Invalid set) when |k| < 1e-12 or an element is not
// finite; an identity result is "not set"; k < 0 sets Behind.
Affine AffineFromMatrix(const double m[9]);

}  // namespace weft::scene
