/*
 * Turns a frame time into the numbers each animated paint routine draws with. Periodic effects
 * reduce the time to a phase with phaseMs and scale it to their own period. The badge instead
 * measures seconds since its screen was entered and turns ring, confetti, disc and check on and
 * off by windows along that timeline. Results are plain structs or floats, so the same inputs
 * always give the same picture.
 */
#include "cmd/lumio-setup/ui/motion_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumio::setup {
namespace {

using weft::ui::Millisecond;

constexpr float kPi = std::numbers::pi_v<float>;

// Milliseconds into the current period of the frame time.
float phaseMs(Time now, int64_t periodMs) {
  // Both modulos keep the phase in 0 to period − 1 for times before zero as well: −1 ms with
  // period 1800 gives ((−1) + 1800) % 1800 = 1799.
  const int64_t ms = now / Millisecond;
  return static_cast<float>(((ms % periodMs) + periodMs) % periodMs);
}

float easeOutBack(float t) {
  // badgeAt calls this only with t below 1, where the curve rises past 1 and comes back to 1 as t
  // reaches 1.
  if (t <= 0) return 0;
  const float u = t - 1;
  return 1 + 2.70158f * u * u * u + 1.70158f * u * u;
}

constexpr float kBadgeEnd = 1.35f;

}  // namespace

float easeOutCubic(float x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const float u = 1 - x;
  return 1 - u * u * u;
}

float spinnerAngle(Time now, bool reduceMotion) {
  return reduceMotion ? 0 : 360 * phaseMs(now, 1800) / 1800;
}

shimmerBand shimmerAt(Time now, Rect button) {
  shimmerBand s;
  const float t = phaseMs(now, 4600);
  // From 950 ms on there is no band; wake is the rest of the period, so t = 1000 wakes in 3600 ms.
  if (t >= 950) {
    s.wake = static_cast<weft::ui::Duration>(std::lround(4600 - t)) * Millisecond;
    return s;
  }
  const float c = easeOutCubic(t / 950);
  s.sweeping = true;
  s.w = std::max(0.36f * button.W, 110.0f);
  // The band travels W + 1.6w, from fully left of the button (X − w) to 0.6w past its right edge.
  s.x = button.X - s.w + (button.W + 1.6f * s.w) * c;
  return s;
}

barFill barFillAt(float m, Rect track, Time now, bool reduceMotion) {
  barFill f;
  float w = m * track.W;
  // Written as !(w > 0) so negative and NaN fractions also give no fill.
  if (!(w > 0)) return f;
  f.visible = true;
  f.w = std::max(w, track.H);
  if (reduceMotion) return f;
  const float q = phaseMs(now, 1500) / 1500;
  f.band = true;
  f.bandW = std::max(0.32f * track.W, 68.0f);
  f.bandX = track.X - f.bandW + (f.w + 1.6f * f.bandW) * q;
  // The head dot sits inside the fill's right end, inset 1.5 from top and bottom; a 10 tall track
  // gives a 7 by 7 dot.
  f.head = {track.X + f.w - track.H + 1, track.Y + 1.5f, track.H - 3, track.H - 3};
  return f;
}

badgeFrame badgeAt(Time now, Time entered, bool reduceMotion, Rect box) {
  badgeFrame f;
  float b = kBadgeEnd;
  // With reduce motion or no entrance time (0), b stays at 1.35, the final picture; a frame before
  // entering clamps b to 0.
  if (!reduceMotion && entered != 0)
    b = std::max(0.0f, static_cast<float>(static_cast<double>(now - entered) / 1e9));
  f.b = b;
  f.animating = b < kBadgeEnd;
  const float cx = box.X + box.W / 2, cy = box.Y + box.H / 2;
  if (b < 0.72f) {
    const float e = easeOutCubic(b / 0.72f);
    f.ring = true;
    // Over the first 0.72 s the ring grows 20 beyond 0.48 of the box width, thins from 2.7 to 0.5
    // and fades from alpha 0.55 to 0.
    f.ringRadius = 20 * e + 0.48f * box.W;
    f.ringWidth = (1 - e) * 2.2f + 0.5f;
    f.ringAlpha = 0.55f * (1 - e);
  }
  if (b > 0.04f && b < 1.25f) {
    const float d = (b - 0.04f) / 1.21f;
    const float e = easeOutCubic(d);
    f.confetti = true;
    // d runs 0 to 1 over 0.04–1.25 s; alpha holds at 0.85 until d = 0.52, then falls linearly to 0
    // at d = 1.
    f.dotAlpha = d > 0.52f ? 0.85f * (1 - (d - 0.52f) / 0.48f) : 0.85f;
    f.dotRadius = std::max(2.3f - 0.7f * d, 0.8f);
    for (int i = 0; i < 10; ++i) {
      // Ten angles 36° apart, starting 0.18 rad past straight up; the three reach distances 14, 19
      // and 24 cycle by i % 3.
      const float theta = static_cast<float>(i) * 2 * kPi / 10 - kPi / 2 + 0.18f;
      const float m = (14 + 5 * static_cast<float>(i % 3)) * e + 0.56f * box.W;
      f.dots[2 * i] = cx + std::cos(theta) * m;
      // Each dot also drops by 6d², reaching 6 below its radial position at d = 1.
      f.dots[2 * i + 1] = cy + std::sin(theta) * m + 6 * d * d;
    }
  }
  f.discScale = b < 0.42f ? easeOutBack(b / 0.42f) : 1;
  f.check = b < 0.08f ? 0 : b < 0.48f ? easeOutCubic((b - 0.08f) / 0.4f) : 1;
  return f;
}

auroraGlows auroraAt(Time now, bool reduceMotion, Rect box) {
  // Both glows move on sines and cosines of different multiples of one 18 s phase; reduce motion
  // fixes the phase at 0.
  const float phi = reduceMotion ? 0 : 2 * kPi * phaseMs(now, 18000) / 18000;
  auroraGlows g;
  g.x1 = box.X + (0.46f + 0.09f * std::sin(phi)) * box.W;
  g.y1 = box.Y + (0.15f + 0.05f * std::cos(0.8f * phi)) * box.H;
  g.r1 = (0.68f + 0.05f * std::sin(1.3f * phi)) * box.W;
  g.x2 = box.X + (0.82f + 0.08f * std::cos(1.1f + 0.9f * phi)) * box.W;
  g.y2 = box.Y + (0.76f + 0.07f * std::sin(0.6f + 0.7f * phi)) * box.H;
  g.r2 = 0.62f * box.W;
  return g;
}

float logoGlowStrength(Time now, bool reduceMotion, bool dark) {
  // a swings 0 to 1 over 3.6 s, giving 0.24–0.34 in the dark palette and 0.14–0.22 in the light
  // one.
  const float a = reduceMotion ? 0.5f : 0.5f + 0.5f * std::sin(2 * kPi * phaseMs(now, 3600) / 3600);
  return dark ? 0.24f + 0.1f * a : 0.14f + 0.08f * a;
}

float stepRingPhase(Time now, bool reduceMotion) {
  return reduceMotion ? 0 : phaseMs(now, 1200) / 1200;
}

}  // namespace lumio::setup
