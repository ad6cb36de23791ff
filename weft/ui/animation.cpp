/*
 * Derives spring constants from SpringOptions and checks animation requests, panicking on invalid
 * input instead of returning errors. A spring is given either by Stiffness and Damping or by
 * Duration and Bounce. The latter form sets the period to Duration and maps Bounce to a damping
 * ratio.
 */
#include "weft/ui/animation.h"

#include <cmath>
#include <numbers>

#include "base/error.h"

namespace weft::ui {
namespace {

bool finite(float v) { return std::isfinite(v); }

}  // namespace

float EaseOut(float t) {
  const float u = 1 - t;
  // Example: t 0.5 gives u 0.5 and 1 − 0.125 = 0.875.
  return 1 - u * u * u;
}

springPhysics physicsOf(const SpringOptions& s) {
  if (!finite(s.Bounce) || !finite(s.Stiffness) || !finite(s.Damping) || !finite(s.Mass) ||
      !finite(s.Precision) || !finite(s.Velocity)) {
    base::Panic("ui: spring values must be finite");
  }
  if (s.Mass < 0 || s.Stiffness < 0 || s.Damping < 0 || s.Precision < 0 || s.Duration < 0) {
    base::Panic("ui: spring options must not be negative");
  }
  springPhysics p;
  p.m = s.Mass == 0 ? 1 : s.Mass;
  p.eps = s.Precision == 0 ? 0.001f : s.Precision;
  if (s.Stiffness != 0 || s.Damping != 0) {
    if (s.Duration != 0 || s.Bounce != 0) {
      base::Panic("ui: a spring takes Duration and Bounce or Stiffness and Damping, not both");
    }
    // Setting either constant selects this form, and the other one defaults.
    p.k = s.Stiffness != 0 ? s.Stiffness : 170;
    p.c = s.Damping != 0 ? s.Damping : 26;
  } else {
    if (!(s.Bounce > -1 && s.Bounce < 1)) base::Panic("ui: spring Bounce must be between -1 and 1");
    // Duration is divided by 1e9 to give seconds.
    const double seconds = s.Duration == 0 ? 0.5 : static_cast<double>(s.Duration) / 1e9;
    const double omega = 2 * std::numbers::pi / seconds;
    const double zeta = s.Bounce >= 0 ? 1 - s.Bounce : 1 / (1 + s.Bounce);
    p.k = static_cast<float>(omega * omega * p.m);
    // Example: 360 ms with Bounce 0.14 gives ω ≈ 17.45, ζ 0.86, k ≈ 304.6 and c ≈ 30.0. A negative
    // Bounce makes ζ exceed 1, so Bounce −0.5 gives ζ 2.
    p.c = static_cast<float>(2 * omega * p.m * zeta);
  }
  const float km = p.k / p.m, cm = p.c / p.m;
  // This catches ratios that overflow or underflow, such as a tiny Mass making k/m infinite.
  if (km == 0 || !finite(km) || cm == 0 || !finite(cm)) {
    base::Panic("ui: spring options exceed numerical range");
  }
  return p;
}

void validateAnimation(const Animation& a) {
  if (a.Duration < 0 || a.Delay < 0) base::Panic("ui: animation durations must not be negative");
  physicsOf(a.Spring);
}

}  // namespace weft::ui
