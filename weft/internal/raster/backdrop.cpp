/*
 * Downsamples a region of a B, G, R, A image by block averaging, then blurs the small copy with a
 * separable Gaussian and writes it as R, G, B, A bytes into a BackdropPixels.
 */
#include "weft/internal/raster/backdrop.h"

#include <algorithm>
#include <cstdlib>

namespace weft::raster {

std::vector<float> BlurWeights(const scene::Backdrop& bd) {
  const int radius = std::max(bd.Radius, 0);
  std::vector<float> w(size_t(radius) + 1);
  float norm = 0;
  for (int k = 0; k <= radius; k++) {
    w[size_t(k)] = scene::BlurWeight(float(k), bd.Sigma);
    // Each tap k > 0 is applied on both sides of the centre, so it counts twice: for radius 2 the
    // sum is w0 + 2w1 + 2w2.
    norm += k == 0 ? w[size_t(k)] : 2 * w[size_t(k)];
  }
  for (float& v : w) v /= norm;
  return w;
}

void BlurDown(const Image& src, const scene::IRect& in, const scene::Backdrop& bd,
              scene::BackdropPixels& out) {
  const scene::IRect box = in.Intersect(scene::IRect{0, 0, src.W, src.H});
  const int f = std::max(bd.Down, 1), radius = std::max(bd.Radius, 0);
  out.Area = box;
  // Area and Down are filled even when the clipped box is empty, which leaves W and H at 0 and Pix
  // empty.
  out.Down = f;
  out.W = out.H = 0;
  out.Pix.clear();
  if (box.Empty()) return;
  const int bw = box.X1 - box.X0, bh = box.Y1 - box.Y0;
  // Sizes round up. A 10-pixel-wide box with f = 4 gives 3 columns, and the last one averages only
  // 2 source columns, with n counting the pixels actually read.
  const int sw = (bw + f - 1) / f, sh = (bh + f - 1) / f;
  out.W = sw;
  out.H = sh;
  std::vector<uint8_t>& small = out.Pix;
  small.assign(size_t(sw) * sh * 4, 0);
  for (int y = 0; y < sh; y++)
    for (int x = 0; x < sw; x++) {
      int acc[4] = {}, n = 0;
      for (int yy = y * f; yy < std::min((y + 1) * f, bh); yy++)
        for (int xx = x * f; xx < std::min((x + 1) * f, bw); xx++, n++) {
          const uint8_t* p = src.At(box.X0 + xx, box.Y0 + yy);
          for (int c = 0; c < 4; c++) acc[c] += p[c];
        }
      // B, G, R, A → R, G, B, A while quantising.
      uint8_t* d = &small[(size_t(y) * sw + x) * 4];
      // Adding n / 2 rounds the average to the nearest value. n is at least 1 because every block
      // starts inside the box.
      d[0] = uint8_t((acc[2] + n / 2) / n);
      d[1] = uint8_t((acc[1] + n / 2) / n);
      d[2] = uint8_t((acc[0] + n / 2) / n);
      d[3] = uint8_t((acc[3] + n / 2) / n);
    }
  if (radius == 0) return;
  const std::vector<float> wts = BlurWeights(bd);
  std::vector<uint8_t> tmp(small.size());
  auto pass = [&](const std::vector<uint8_t>& a, std::vector<uint8_t>& b, bool horizontal) {
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++)
        for (int c = 0; c < 4; c++) {
          float acc = 0;
          for (int k = -radius; k <= radius; k++) {
            // Taps past the edge reuse the edge pixel.
            const int xx = horizontal ? std::clamp(x + k, 0, sw - 1) : x;
            const int yy = horizontal ? y : std::clamp(y + k, 0, sh - 1);
            acc += a[(size_t(yy) * sw + xx) * 4 + c] * wts[std::abs(k)];
          }
          b[(size_t(y) * sw + x) * 4 + c] = uint8_t(std::clamp(acc + 0.5f, 0.f, 255.f));
        }
  };
  // The horizontal pass writes into tmp and the vertical pass writes back into out.Pix, rounding
  // to bytes after each pass.
  pass(small, tmp, true);
  pass(tmp, small, false);
}

}  // namespace weft::raster
