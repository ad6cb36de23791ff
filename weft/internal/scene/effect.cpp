/*
 * Samples the pixels captured behind an effect at a device point. The point is mapped into the
 * reduced-resolution backdrop image and blended bilinearly from its four nearest pixels, giving
 * RGBA in 0..1.
 */
#include <algorithm>
#include <cmath>

#include "weft/internal/scene/scene.h"

namespace weft::scene {

std::array<float, 4> EffectInput::Backdrop(Point device) const {
  const BackdropPixels* b = Behind;
  // Missing, empty or too-short pixel data returns zeros instead of reading out of range.
  if (!b || b->W <= 0 || b->H <= 0 || b->Pix.size() < size_t(b->W) * b->H * 4) return {};
  // Device point → reduced pixel space, then bilinear between the four
  // neighbours of the sample position, clamped to the pixels read.
  const float d = float(std::max(b->Down, 1));
  // The half-pixel offset puts samples on pixel centres: with Down 2 and Area at 0, device x 3
  // maps to 1.0, exactly pixel 1.
  const float fx = (device.X - float(b->Area.X0)) / d - 0.5f;
  const float fy = (device.Y - float(b->Area.Y0)) / d - 0.5f;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return {};
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float ax = std::clamp(fx - flx, 0.f, 1.f), ay = std::clamp(fy - fly, 0.f, 1.f);
  // Clamping the neighbours to the edge makes points outside the area repeat the border pixels.
  auto clampX = [&](float v) { return int(std::clamp(v, 0.f, float(b->W - 1))); };
  auto clampY = [&](float v) { return int(std::clamp(v, 0.f, float(b->H - 1))); };
  const int x0 = clampX(flx), x1 = clampX(flx + 1), y0 = clampY(fly), y1 = clampY(fly + 1);
  auto px = [&](int x, int y) { return &b->Pix[(size_t(y) * b->W + x) * 4]; };
  const uint8_t *p00 = px(x0, y0), *p10 = px(x1, y0), *p01 = px(x0, y1), *p11 = px(x1, y1);
  const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
  std::array<float, 4> c;
  for (int i = 0; i < 4; i++)
    c[i] = (p00[i] * w00 + p10[i] * w10 + p01[i] * w01 + p11[i] * w11) * (1.f / 255);
  return c;
}

}  // namespace weft::scene
