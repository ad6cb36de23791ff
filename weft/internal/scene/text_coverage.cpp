/*
 * Corrects glyph coverage for contrast and display gamma before blending. GammaRatios turns a
 * gamma into four coefficients taken from a fixed table. TextCoverage and SubpixelCoverage derive
 * a luminance and a gamma intensity from the text colour and pass them, with those coefficients,
 * to one shared correction.
 */
#include "weft/internal/scene/text_coverage.h"

#include <algorithm>
#include <cmath>

namespace weft::scene {
namespace {

constexpr float kRatios[13][4] = {
    {0, 0, 0, 0},
    {0.0166f, -0.0807f, 0.2227f, -0.0751f},
    {0.0350f, -0.1760f, 0.4325f, -0.1370f},
    {0.0543f, -0.2821f, 0.6302f, -0.1876f},
    {0.0739f, -0.3963f, 0.8167f, -0.2287f},
    {0.0933f, -0.5161f, 0.9926f, -0.2616f},
    {0.1121f, -0.6395f, 1.1588f, -0.2877f},
    {0.1300f, -0.7649f, 1.3159f, -0.3080f},
    {0.1469f, -0.8911f, 1.4644f, -0.3234f},
    {0.1627f, -1.0170f, 1.6051f, -0.3347f},
    {0.1773f, -1.1420f, 1.7385f, -0.3426f},
    {0.1908f, -1.2652f, 1.8650f, -0.3476f},
    {0.2031f, -1.3864f, 1.9851f, -0.3501f},
};

// Applies contrast and gamma to one coverage; `lum` picks the contrast boost
// for light text, `intensity` the gamma curve.
float correct(float a, float lightOnDark, float contrast, float lum, float intensity,
              const std::array<float, 4>& q) {
  // Light text gets extra contrast: the boost ramps from 0 at luminance 0.75 up to lightOnDark at
  // luminance 1.
  const float k = contrast + lightOnDark * std::clamp(4 * lum - 3, 0.f, 1.f);
  // Maps 0 to 0 and 1 to 1 and lifts the values between when k > 0; k = 1 turns 0.5 into 0.67.
  const float a1 = (1 + k) * a / (k * a + 1);
  // The gamma term carries the factor a1(1 − a1), so it vanishes at zero and full coverage and
  // only bends partial values.
  const float v = a1 + a1 * (1 - a1) * ((q[0] * intensity + q[1]) * a1 + q[2] * intensity + q[3]);
  return std::clamp(v, 0.f, 1.f);
}

}  // namespace

std::array<float, 4> GammaRatios(float gamma) {
  // Gamma 2.2 gives row 22 − 10 = 12, the last; values outside 1.0..2.2 clamp to the first or last
  // row.
  int row = int(std::lround(10 * gamma));
  row = std::clamp(row, 10, 22) - 10;
  const float* r = kRatios[row];
  return {r[0] * 4.031434f * 0.25f, r[1] * 4.0156865f * 0.25f, r[2] * 4.031434f * 0.25f,
          r[3] * 4.0156865f * 0.25f};
}

float TextCoverage(float a, float lightOnDark, float contrast, float r, float g, float b,
                   const std::array<float, 4>& ratios) {
  const float lum = 0.30f * r + 0.59f * g + 0.11f * b;
  const float intensity = 0.25f * r + 0.5f * g + 0.25f * b;
  return correct(a, lightOnDark, contrast, lum, intensity, ratios);
}

std::array<float, 3> SubpixelCoverage(const std::array<float, 3>& a, float lightOnDark,
                                      float contrast, float r, float g, float b,
                                      const std::array<float, 4>& ratios) {
  const float lum = 0.30f * r + 0.59f * g + 0.11f * b;
  // Luminance is shared, but each channel uses its own colour value as gamma intensity instead of
  // the weighted mix TextCoverage uses.
  return {correct(a[0], lightOnDark, contrast, lum, r, ratios),
          correct(a[1], lightOnDark, contrast, lum, g, ratios),
          correct(a[2], lightOnDark, contrast, lum, b, ratios)};
}

}  // namespace weft::scene
