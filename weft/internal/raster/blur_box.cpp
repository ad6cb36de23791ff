#include "weft/internal/raster/blur_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "weft/internal/raster/simd.h"

namespace weft::raster {

namespace {

float erfFormula(float a) {
  const float a2 = a * a;
  float d = 1 + 0.278393f * a + 0.230389f * a2 + 0.078108f * a2 * a2;
  d = d * d;
  d = d * d;
  return 1 - 1 / d;
}

// The formula tabulated on [0, 4] in steps of 1/1024; linear interpolation
// between entries is within 2e-7 of the formula, far below a byte's step.
constexpr int kErfSteps = 1024;
constexpr float kErfMax = 4;
constexpr float kErfSaturated = kErfMax;

struct ErfTable {
  float v[int(kErfMax) * kErfSteps + 2];
  ErfTable() {
    for (int i = 0; i < int(kErfMax) * kErfSteps + 2; i++) v[i] = erfFormula(float(i) / kErfSteps);
  }
};

const ErfTable& erfTable() {
  static const ErfTable t;
  return t;
}

// Erf with the table `t` passed in, so that loops load it once.
inline float erfFrom(const float* t, float x) {
  const float a = std::fabs(x);
  float v;
  if (!(a < kErfMax)) {  // also NaN
    v = erfFormula(std::min(a, 1e6f));
  } else {
    const float f = a * kErfSteps;
    const int i = int(f);
    v = t[i] + (t[i + 1] - t[i]) * (f - float(i));
  }
  return x < 0 ? -v : v;
}

}  // namespace

float Erf(float x) { return erfFrom(erfTable().v, x); }

void BlurredBox::Setup(const Shape& shape, float sigma) {
  float R = 0;
  for (float r : shape.r) R = std::max(R, std::fabs(r));
  scene::Radii radii{R, R, R, R};
  if (shape.continuous)
    for (float& v : radii) v = -v;
  shape_ = Shape::Make(scene::Rect{shape.X, shape.Y, shape.W, shape.H}, radii, shape.continuous);
  R_ = shape_.r[0];
  sigma_ = std::max(sigma, 1e-3f);
  k_ = 1 / (sigma_ * std::numbers::sqrt2_v<float>);
  cx_ = shape_.X + shape_.W / 2;
  cy_ = shape_.Y + shape_.H / 2;
  hw_ = shape_.W / 2;
  hh_ = shape_.H / 2;
}

bool BlurredBox::Row(float yc) {
  const float lo = std::max(yc - 3 * sigma_, cy_ - hh_);
  const float hi = std::min(yc + 3 * sigma_, cy_ + hh_);
  W_ = 0;
  uniform_ = true;
  minHw_ = hw_;
  if (!(hi > lo)) return false;
  const float part = (hi - lo) / 4;
  const float norm = 1 / (sigma_ * std::sqrt(2 * std::numbers::pi_v<float>));
  for (int k = 0; k < 4; k++) {
    const float yk = lo + part * (k + 0.5f);
    const float dy = yc - yk;
    w_[k] = std::exp(-dy * dy / (2 * sigma_ * sigma_)) * norm * part;
    W_ += w_[k];
    float h = hw_;
    if (R_ > 0) {
      // Depth of the sample from the box's top or bottom edge; inside the
      // corner zone the half-width narrows along the corner curve.
      const float depth = hh_ - std::fabs(yk - cy_);
      if (shape_.continuous) {
        h = hw_ - shape_.inset(0, depth);
      } else {
        const float z = hh_ - R_ - std::fabs(yk - cy_);
        if (z < 0) h = hw_ - R_ + std::sqrt(std::max(R_ * R_ - z * z, 0.f));
      }
    }
    hwk_[k] = h;
    uniform_ = uniform_ && h == hw_;
    minHw_ = std::min(minHw_, h);
  }
  return W_ > 0.002f;
}

float BlurredBox::Profile(float xc) const {
  return 0.5f * (Erf((xc - cx_ + hw_) * k_) - Erf((xc - cx_ - hw_) * k_));
}

float BlurredBox::Value(float xc) const {
  if (uniform_) return Profile(xc) * W_;
  float v;
  values(&xc, 1, &v);
  return v;
}

void BlurredBox::Values(int x0, int n, float* out) const {
  constexpr int kChunk = 64;
  float xc[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = std::min(kChunk, n - done);
    for (int i = 0; i < m; i++) xc[i] = float(x0 + done + i) + 0.5f;
    if (uniform_) {
      for (int i = 0; i < m; i++) out[done + i] = Profile(xc[i]) * W_;
    } else {
      values(xc, m, out + done);
    }
  }
}

namespace {

// The formula on four lanes, in the scalar form's order of operations.
#ifdef WEFT_RASTER_SSE2
inline __m128 erfFormula4(__m128 x) {
  const __m128 signBit = _mm_set1_ps(-0.f);
  const __m128 a = _mm_andnot_ps(signBit, x);
  const __m128 a2 = _mm_mul_ps(a, a);
  const __m128 one = _mm_set1_ps(1.f);
  __m128 d = _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(0.278393f), a));
  d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(0.230389f), a2));
  d = _mm_add_ps(d, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.078108f), a2), a2));
  d = _mm_mul_ps(d, d);
  d = _mm_mul_ps(d, d);
  const __m128 v = _mm_sub_ps(one, _mm_div_ps(one, d));
  return _mm_or_ps(v, _mm_and_ps(x, signBit));
}
#endif

inline float erfSigned(float x) {
  const float v = erfFormula(std::fabs(x));
  return x < 0 ? -v : v;
}

}  // namespace

void BlurredBox::values(const float* xc, int n, float* out) const {
  // The four terms' constants, hoisted out of the column loop. The formula
  // is evaluated directly (no table): four columns at a time it is cheaper
  // than the lookups. Terms past ±4 are ±1 to within 3e-6.
  float h[4], w[4];
  for (int k = 0; k < 4; k++) h[k] = hwk_[k], w[k] = w_[k] * 0.5f;
  int i = 0;
#ifdef WEFT_RASTER_SSE2
  const __m128 kk = _mm_set1_ps(k_), cx = _mm_set1_ps(cx_);
  const __m128 sat = _mm_set1_ps(kErfSaturated), nsat = _mm_set1_ps(-kErfSaturated);
  const __m128 one = _mm_set1_ps(1.f), minusOne = _mm_set1_ps(-1.f);
  for (; i + 4 <= n; i += 4) {
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(xc + i), cx);
    __m128 v = _mm_setzero_ps();
    for (int k = 0; k < 4; k++) {
      const __m128 hk = _mm_set1_ps(h[k]);
      const __m128 a = _mm_mul_ps(_mm_add_ps(d, hk), kk);
      const __m128 b = _mm_mul_ps(_mm_sub_ps(d, hk), kk);
      // Where all four columns are past ±4 (most of a wide box's columns
      // for one of its two edges) the formula is not evaluated at all.
      const __m128 aSat = _mm_cmpge_ps(a, sat), bSat = _mm_cmple_ps(b, nsat);
      const __m128 ea = _mm_movemask_ps(aSat) == 0xF
                            ? one
                            : _mm_or_ps(_mm_and_ps(aSat, one), _mm_andnot_ps(aSat, erfFormula4(a)));
      const __m128 eb =
          _mm_movemask_ps(bSat) == 0xF
              ? minusOne
              : _mm_or_ps(_mm_and_ps(bSat, minusOne), _mm_andnot_ps(bSat, erfFormula4(b)));
      v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_sub_ps(ea, eb)));
    }
    _mm_storeu_ps(out + i, v);
  }
#endif
  for (; i < n; i++) {
    float v = 0;
    const float d = xc[i] - cx_;
    for (int k = 0; k < 4; k++) {
      const float a = (d + h[k]) * k_, b = (d - h[k]) * k_;
      const float ea = a >= kErfSaturated ? 1.f : erfSigned(a);
      const float eb = b <= -kErfSaturated ? -1.f : erfSigned(b);
      v += w[k] * (ea - eb);
    }
    out[i] = v;
  }
}

}  // namespace weft::raster
