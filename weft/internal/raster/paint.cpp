/*
 * Turns an op's paint into premultiplied float colours and samples it at pixel centres. Setup must
 * run first: it picks the kind, premultiplies both colours (also in premultiplied Oklab), copies
 * the gradient geometry and copies the op's stop range out of the scene's shared table. At
 * evaluates any kind at one point, mapping a position to t and then either mixing two colours
 * directly or calling lookup to interpolate between stops. Span fills a row, stepping t
 * incrementally for the plain two-colour linear kind and calling At otherwise. StoreOpaqueLinear
 * writes final bytes for opaque linear gradients without blending.
 */
#include "weft/internal/raster/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace weft::raster {
namespace {

// Scaling L, a and b by alpha lets Oklab colours be interpolated like premultiplied RGB; mixOklab
// divides by alpha again before converting.
color::Oklab premulLab(const scene::Color& c, float alpha) {
  color::Oklab l = color::oklabFromBytes(c.R, c.G, c.B);
  return color::Oklab{l.L * alpha, l.a * alpha, l.b * alpha};
}

}  // namespace

RGBAf Premultiply(const scene::Color& c, float opacity) {
  // E.g. A = 128 at opacity 0.5 gives a ≈ 0.251, and R = 255 then becomes r ≈ 0.251.
  const float a = c.A / 255.f * opacity;
  return RGBAf{c.R / 255.f * a, c.G / 255.f * a, c.B / 255.f * a, a};
}

void PaintSource::Setup(const scene::Scene& s, const scene::Op& op, float opacity) {
  // Paint values beyond kRadialOklab are treated as solid.
  kind_ = op.Paint <= scene::kRadialOklab ? op.Paint : uint8_t(scene::kSolid);
  oklab_ = kind_ == scene::kLinearOklab || kind_ == scene::kLinearStopsOklab ||
           kind_ == scene::kConicOklab || kind_ == scene::kRadialOklab;
  g_ = op.Gradient;
  ox_ = op.Rect.X;
  oy_ = op.Rect.Y;
  c1_ = Premultiply(op.Color, opacity);
  c2_ = Premultiply(op.Color2, opacity);
  l1_ = premulLab(op.Color, c1_.a);
  l2_ = premulLab(op.Color2, c2_.a);
  nstops_ = 0;
  // The kinds that compare at or above kLinearStops take their colours from the stop table rather
  // than from Color and Color2.
  if (kind_ >= scene::kLinearStops) {
    const uint32_t a = op.Stops[0], b = op.Stops[1];
    // The range must be in order and end within the scene's table; otherwise no stop is copied. At
    // most kMaxStops are kept, counted from a.
    if (a <= b && b <= s.Stops.size()) {
      const uint32_t end = std::min<uint32_t>(b, a + scene::kMaxStops);
      for (uint32_t i = a; i < end; i++) {
        StopF& st = stops_[nstops_++];
        st.c = Premultiply(s.Stops[i].Color, opacity);
        st.lab = premulLab(s.Stops[i].Color, st.c.a);
        st.at = s.Stops[i].At;
      }
    }
    if (nstops_ == 0) {
      // Without usable stops the gradient falls back to its two colours.
      stops_[0] = StopF{c1_, l1_, 0};
      stops_[1] = StopF{c2_, l2_, 1};
      nstops_ = 2;
    }
    // Invisible only when every stop's alpha is zero or less.
    invisible_ = true;
    for (int i = 0; i < nstops_; i++) invisible_ = invisible_ && stops_[i].c.a <= 0;
  } else if (kind_ == scene::kSolid) {
    invisible_ = c1_.a <= 0;
  } else {
    // Covers the two-colour gradients and stripes: both colours must be transparent.
    invisible_ = c1_.a <= 0 && c2_.a <= 0;
  }
}

RGBAf PaintSource::mixOklab(const color::Oklab& a, float aa, const color::Oklab& b, float ba,
                            float k) const {
  // Alpha mixes linearly; the premultiplied Lab components mix the same way, and dividing by the
  // mixed alpha gives the straight colour to convert. Out-of-gamut results are clamped to 0..1 and
  // then premultiplied again.
  const float alpha = aa + (ba - aa) * k;
  if (alpha <= 0) return RGBAf{};
  const color::Oklab m{(a.L + (b.L - a.L) * k) / alpha, (a.a + (b.a - a.a) * k) / alpha,
                       (a.b + (b.b - a.b) * k) / alpha};
  float rgb[3];
  color::oklabToSrgb(m, rgb[0], rgb[1], rgb[2]);
  return RGBAf{std::clamp(rgb[0], 0.f, 1.f) * alpha, std::clamp(rgb[1], 0.f, 1.f) * alpha,
               std::clamp(rgb[2], 0.f, 1.f) * alpha, alpha};
}

RGBAf PaintSource::lookup(float t) const {
  if (!(t > stops_[0].at)) return stops_[0].c;  // NaN takes the first stop too
  if (t >= stops_[nstops_ - 1].at) return stops_[nstops_ - 1].c;
  int i = 1;
  while (i < nstops_ - 1 && stops_[i].at < t) i++;
  const StopF& a = stops_[i - 1];
  const StopF& b = stops_[i];
  // The max keeps coincident stops from dividing by zero; e.g. stops at 0.3 and 0.6 with t = 0.45
  // give k = 0.5.
  const float k = std::clamp((t - a.at) / std::max(b.at - a.at, 1e-6f), 0.f, 1.f);
  if (oklab_) return mixOklab(a.lab, a.c.a, b.lab, b.c.a, k);
  return a.c * (1 - k) + b.c * k;
}

void PaintSource::Span(int x0, float py, int n, RGBAf* out) const {
  // Only the sRGB two-colour linear kind takes the incremental path; every other kind goes to At
  // per pixel.
  if (kind_ == scene::kLinear) {
    // t grows by a constant step along the row.
    const float dx = g_[2] - g_[0], dy = g_[3] - g_[1];
    const float len2 = dx * dx + dy * dy;
    if (len2 <= 0) {
      std::fill(out, out + n, c1_);
      return;
    }
    const float inv = 1 / std::max(len2, 1e-4f);
    // t is the pixel centre's projection onto the gradient vector over its squared length; for
    // points (10, 0) and (110, 0) and x0 = 10, t0 = 50 / 10000 = 0.005 and dt = 0.01.
    const float t0 = ((x0 + 0.5f - g_[0]) * dx + (py - g_[1]) * dy) * inv;
    const float dt = dx * inv;
    for (int i = 0; i < n; i++) {
      const float t = std::clamp(t0 + dt * float(i), 0.f, 1.f);
      out[i] = RGBAf{c1_.r + (c2_.r - c1_.r) * t, c1_.g + (c2_.g - c1_.g) * t,
                     c1_.b + (c2_.b - c1_.b) * t, c1_.a + (c2_.a - c1_.a) * t};
    }
    return;
  }
  for (int i = 0; i < n; i++) out[i] = At(float(x0 + i) + 0.5f, py);
}

void PaintSource::StoreOpaqueLinear(int x0, float py, int n, uint8_t* d) const {
  const float dx = g_[2] - g_[0], dy = g_[3] - g_[1];
  const float len2 = dx * dx + dy * dy;
  // A zero-length gradient gives t = 0 everywhere, so the row takes the first colour.
  const float inv = len2 > 0 ? 1 / std::max(len2, 1e-4f) : 0;
  const float t0 = len2 > 0 ? ((x0 + 0.5f - g_[0]) * dx + (py - g_[1]) * dy) * inv : 0;
  const float dt = dx * inv;
  // The same arithmetic as Span followed by an opaque blend, in a loop the
  // compiler can vectorise.
  const float r0 = c1_.r, g0 = c1_.g, b0 = c1_.b;
  const float rd = c2_.r - c1_.r, gd = c2_.g - c1_.g, bd = c2_.b - c1_.b;
  auto clamped = [&](float x) {
    // round half up of a value already within 0..1
    return uint32_t(int(x * 255.f + 0.5f));
  };
  auto pack = [&](float t) {
    return clamped(b0 + bd * t) | clamped(g0 + gd * t) << 8 | clamped(r0 + rd * t) << 16 |
           0xFF000000u;
  };
  // Where t is clamped the colour is constant; only the ramp between needs
  // per-pixel work, and there the convex mix stays within 0..1 so the loop
  // needs no clamping (and vectorises).
  auto tAt = [&](int i) { return t0 + dt * float(i); };
  auto inRamp = [&](int i) {
    const float t = tAt(i);
    return t > 0.f && t < 1.f;
  };
  int lo = 0, hi = n;  // the ramp is [lo, hi) when dt ≠ 0
  if (dt == 0) {
    // When t is the same across the row, the ramp is either the whole row or empty.
    lo = hi = inRamp(0) ? n : 0;
    if (lo == n) lo = 0;
  } else {
    // Estimate the crossings, then settle them with the exact expression.
    const float a = -t0 / dt, b = (1 - t0) / dt;
    // a and b are the fractional columns where t crosses 0 and 1; e.g. t0 = 0.005, dt = 0.01 give
    // −0.5 and 99.5, so lo = 0 and hi = min(101, n) before the loops settle them.
    lo = int(std::clamp(std::floor(std::min(a, b)), 0.f, float(n)));
    hi = int(std::clamp(std::ceil(std::max(a, b)) + 1, 0.f, float(n)));
    while (lo > 0 && inRamp(lo - 1)) lo--;
    while (lo < hi && !inRamp(lo)) lo++;
    while (hi < n && inRamp(hi)) hi++;
    while (hi > lo && !inRamp(hi - 1)) hi--;
  }
  auto constant = [&](int from, int to) {
    for (int i = from; i < to; i++) {
      // At or below 0, and for NaN (the only value not equal to itself), the first colour is used;
      // above 1 the second.
      const float t = tAt(i) <= 0.f || !(tAt(i) == tAt(i)) ? 0.f : 1.f;
      const uint32_t px = pack(t);
      std::memcpy(d + size_t(i) * 4, &px, 4);
    }
  };
  constant(0, lo);
  for (int i = lo; i < hi; i++) {
    const uint32_t px = pack(t0 + dt * float(i));
    std::memcpy(d + size_t(i) * 4, &px, 4);
  }
  constant(hi, n);
}

RGBAf PaintSource::At(float px, float py) const {
  switch (kind_) {
    case scene::kSolid:
      return c1_;
    case scene::kLinear:
    case scene::kLinearOklab:
    case scene::kLinearStops:
    case scene::kLinearStopsOklab: {
      const float dx = g_[2] - g_[0], dy = g_[3] - g_[1];
      const float len2 = dx * dx + dy * dy;
      float t = 0;
      // Stop kinds keep t unclamped, since lookup handles values outside the ends.
      if (len2 > 0) t = ((px - g_[0]) * dx + (py - g_[1]) * dy) / std::max(len2, 1e-4f);
      if (kind_ >= scene::kLinearStops) return lookup(t);
      t = std::clamp(t, 0.f, 1.f);
      if (oklab_) return mixOklab(l1_, c1_.a, l2_, c2_.a, t);
      return c1_ * (1 - t) + c2_ * t;
    }
    case scene::kStripes: {
      const float period = g_[3];
      // The distance from the rectangle's origin along direction (g0, g1).
      float s = (py - oy_) * g_[1] + (px - ox_) * g_[0];
      if (!(period > 0)) return c1_;
      // fmod keeps the sign of s, so negative values are shifted up into 0..period.
      s = std::fmod(s, period);
      if (s < 0) s += period;
      // Band [0, g2): full inside, with a one-unit ramp centred on each of
      // its edges (the one at 0 also reached from just below the period).
      const float w = g_[2];
      // With width 6 and period 12: s = 3 gives 1, s = 6 gives 0.5, s = 9 gives 0, and s = 11.8
      // gives 0.3 from the second term, the ramp just before the band wraps.
      float l = std::clamp(std::min(s + 0.5f, w - s + 0.5f), 0.f, 1.f);
      l = std::max(l, std::clamp(s - period + 0.5f, 0.f, 1.f));
      return c1_ * l + c2_ * (1 - l);
    }
    case scene::kConic:
    case scene::kConicOklab: {
      // The angle is 0 straight above the centre and π/2 to its right (in y-down coordinates),
      // minus the offset g2 in radians; the floor then wraps t into [0, 1).
      float t = (std::atan2(px - g_[0], -(py - g_[1])) - g_[2]) / (2 * std::numbers::pi_v<float>);
      t -= std::floor(t);
      return lookup(t);
    }
    case scene::kRadial:
    case scene::kRadialOklab: {
      const float dx = px - g_[0], dy = py - g_[1];
      // Distance over radius g2 (kept away from zero); points beyond the radius take the last stop
      // through lookup.
      return lookup(std::sqrt(dx * dx + dy * dy) / std::max(g_[2], 1e-4f));
    }
  }
  // Kinds the switch does not list take the first colour.
  return c1_;
}

}  // namespace weft::raster
