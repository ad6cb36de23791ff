/*
 * Animates one channel toward a target. Retargeting picks one of three motions: a timed ease curve
 * when Duration > 0, a spring when Duration is 0, or an instant jump when it is negative. advance
 * first applies a delayed retarget whose time has come, then steps the motion. A curve samples its
 * ease at the elapsed fraction and estimates velocity from the curve's slope. A spring is stepped
 * in closed form on its offset from the target and snaps to rest once it falls under the eps
 * thresholds. Times are integer nanoseconds, converted to seconds through kNanos.
 */
#include "weft/ui/channel.h"

#include <algorithm>
#include <cmath>

namespace weft::ui {
namespace {

constexpr double kNanos = 1e9;

// p is clamped before the call, so an ease only ever sees 0..1; an empty Ease falls back to
// EaseOut.
float easeAt(const Ease& e, float p) {
  p = std::clamp(p, 0.0f, 1.0f);
  return e ? e(p) : EaseOut(p);
}

}  // namespace

// The step is exact for any dt, so long frames cannot blow up. The case is chosen by d = γ² − ω².
// With the defaults m = 1, k = 170, c = 26: ω ≈ 13.04 and γ = 13, so d = 169 − 170 = −1, which is
// underdamped with ω_d = 1.
void springStep(double k, double c, double m, double dt, double& x, double& v) {
  const double w = std::sqrt(k / m);
  const double g = c / (2 * m);
  const double x0 = x, v0 = v;
  const double d = g * g - w * w;
  // "Near zero" is relative to ω², so the test is a tolerance that holds at any stiffness.
  if (std::fabs(d) < 1e-8 * w * w) {
    // Critically damped: x(t) = (x₀ + t(γx₀ + v₀))e^(−γt).
    const double e = std::exp(-g * dt), b = g * x0 + v0;
    x = (x0 + dt * b) * e;
    v = (v0 - g * dt * b) * e;
  } else if (d > 0) {
    // Overdamped: two decaying exponentials.
    const double s = std::sqrt(d);
    const double r1 = -g + s, r2 = -g - s;
    const double a = (v0 - r2 * x0) / (r1 - r2), b = x0 - a;
    const double e1 = std::exp(r1 * dt), e2 = std::exp(r2 * dt);
    x = a * e1 + b * e2;
    v = a * r1 * e1 + b * r2 * e2;
  } else {
    // Underdamped: a decaying sine and cosine at ω_d = √(ω² − γ²).
    const double wd = std::sqrt(-d);
    const double e = std::exp(-g * dt), cs = std::cos(wd * dt), sn = std::sin(wd * dt);
    x = e * (x0 * cs + (v0 + g * x0) / wd * sn);
    v = e * (v0 * cs - (w * w * x0 + g * v0) / wd * sn);
  }
}

channel channel::at_rest(float v, Time t) {
  channel c;
  c.value = c.target = v;
  c.at = t;
  return c;
}

void channel::advance(Time t) {
  // Stepping to pendingAt first makes the retarget start from the value at its scheduled time; the
  // second step then covers only pendingAt..t.
  if (pending && pendingAt <= t) {
    pending = false;
    step(pendingAt);
    retarget(pendingTo, pendingAnim, pendingAt);
  }
  step(t);
}

void channel::step(Time t) {
  const Duration dt = t - at;
  // The early return leaves `at` untouched, so repeated or earlier times change nothing.
  if (dt <= 0) return;
  at = t;
  if (!moving) {
    velocity = 0;
    return;
  }
  if (!spring) {
    // Example: 70 ms into 140 ms gives p = 0.5; EaseOut gives 1 − 0.5³ = 0.875, so a move from 0
    // to 100 shows 87.5.
    const float p = static_cast<float>(static_cast<double>(t - start) / duration);
    if (p >= 1) {
      value = target;
      velocity = 0;
      moving = false;
      return;
    }
    const float span = target - from;
    value = from + easeAt(ease, p) * span;
    // The slope of the curve around p, in units per second.
    const float lo = std::max(p - 0.001f, 0.0f), hi = std::min(p + 0.001f, 1.0f);
    const double slope = (easeAt(ease, hi) - easeAt(ease, lo)) / static_cast<double>(hi - lo);
    velocity = static_cast<float>(slope * span * kNanos / duration);
    return;
  }
  // The spring works on the offset from the target, with dt in seconds.
  double x = static_cast<double>(value) - target, v = velocity;
  springStep(k, c, m, static_cast<double>(dt) / kNanos, x, v);
  const double w = std::sqrt(static_cast<double>(k) / m);
  // Resting needs both the offset and the velocity (scaled by ω) under eps; the value then snaps
  // exactly to the target.
  if (std::fabs(x) <= eps && std::fabs(v) <= w * eps) {
    value = target;
    velocity = 0;
    moving = false;
    return;
  }
  value = static_cast<float>(target + x);
  velocity = static_cast<float>(v);
}

void channel::retarget(float to, const Animation& a, Time now) {
  // Stepping first carries the current value and velocity into the new motion.
  step(now);
  if (now > at) at = now;
  target = to;
  if (a.Duration < 0) {
    jump(to);
    return;
  }
  moving = true;
  // A curve restarts from the current value with its full duration, whatever time the old curve
  // had left.
  if (a.Duration > 0) {
    spring = false;
    from = value;
    start = now;
    duration = a.Duration;
    ease = a.Ease;
    return;
  }
  spring = true;
  respring(a);
  if (a.Spring.Velocity != 0) velocity = a.Spring.Velocity;
}

// This only records the retarget; advance applies it. A second call replaces the earlier pending
// one.
void channel::retargetAt(float to, const Animation& a, Time when) {
  pending = true;
  pendingTo = to;
  pendingAt = when;
  pendingAnim = a;
}

void channel::aim(float to, const Animation& a, Time now) {
  if (a.Delay > 0) {
    retargetAt(to, a, now + a.Delay);
    return;
  }
  // An undelayed aim cancels any pending retarget, so it cannot fire later over this one.
  pending = false;
  retarget(to, a, now);
}

// The constants are recomputed only when some option differs or none were ever set, so repeated
// retargets with one animation skip physicsOf.
void channel::respring(const Animation& a) {
  const SpringOptions& o = a.Spring;
  if (o.Duration == options.Duration && o.Bounce == options.Bounce &&
      o.Stiffness == options.Stiffness && o.Damping == options.Damping && o.Mass == options.Mass &&
      o.Precision == options.Precision && sprung) {
    return;
  }
  options = o;
  sprung = true;
  const springPhysics p = physicsOf(a.Spring);
  m = p.m;
  k = p.k;
  c = p.c;
  eps = p.eps;
}

void channel::jump(float to) {
  value = target = to;
  velocity = 0;
  moving = false;
  pending = false;
}

}  // namespace weft::ui
