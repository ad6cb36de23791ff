/*
 * Samples and converts NV12 video frames straight from their two planes: a full-size luma plane
 * and a half-size plane of interleaved Cb/Cr byte pairs. SampleVideo turns the source rectangle
 * into clamped luma and chroma index ranges, reads the nearest or the bilinear luma and chroma
 * values, and passes them to YUVToRGB. YUVToRGB applies the BT.709 or BT.601 weights in full or
 * limited range. VideoUsable checks the plane sizes that this indexing depends on, so it must pass
 * before any sampling.
 */
#include "weft/internal/raster/video.h"

#include <algorithm>
#include <cmath>

namespace weft::raster {
namespace {

struct Coefficients {
  float kr, kb;
};

// Any matrix value other than kBT709 gets the BT.601 weights.
Coefficients coefficients(uint8_t matrix) {
  return matrix == scene::VideoFrame::kBT709 ? Coefficients{0.2126f, 0.0722f}
                                             : Coefficients{0.299f, 0.114f};
}

// An index range [lo, hi] of samples, from a source rectangle in luma pixels
// scaled by `scale` (1 for luma, ½ for chroma), within n samples.
void range(float a, float len, float scale, int n, int& lo, int& hi) {
  // Taking the min and max of the two ends handles negative lengths. Example: a = 10, len = 20,
  // scale ½ gives s0 = 5, s1 = 15, so chroma samples 5..14. hi is never below lo, so an empty
  // rectangle still yields one index.
  const float s0 = std::min(a, a + len) * scale, s1 = std::max(a, a + len) * scale;
  lo = std::clamp(int(std::floor(s0)), 0, n - 1);
  hi = std::clamp(int(std::ceil(s1)) - 1, lo, n - 1);
}

// Bilinear sample of one channel of a plane at (fx, fy) (sample centres at
// whole numbers), indices clamped to [lx, hx] × [ly, hy].
float bilinear(const scene::VideoFrame::Plane& p, int bpp, int ch, float fx, float fy, int lx,
               int hx, int ly, int hy) {
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float ax = fx - flx, ay = fy - fly;
  // Clamping both neighbours repeats the edge sample, so nothing outside the range bleeds in.
  const int x0 = std::clamp(int(flx), lx, hx), x1 = std::clamp(int(flx) + 1, lx, hx);
  const int y0 = std::clamp(int(fly), ly, hy), y1 = std::clamp(int(fly) + 1, ly, hy);
  auto at = [&](int x, int y) { return float(p.Pix[size_t(y) * p.Stride + size_t(x) * bpp + ch]); };
  return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) +
         (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

}  // namespace

bool VideoUsable(const scene::VideoFrame& f) {
  if (f.Format != scene::VideoFrame::kNV12 || f.W <= 0 || f.H <= 0) return false;
  const auto& y = f.Planes[0];
  const auto& c = f.Planes[1];
  // A chroma row holds cw Cb/Cr pairs with cw = ceil(W/2), e.g. W = 5 gives 3 pairs (6 bytes); the
  // last row of each plane need not span a full stride.
  const int cw = (f.W + 1) / 2, ch = (f.H + 1) / 2;
  return y.Stride >= f.W && y.Pix.size() >= size_t(y.Stride) * (f.H - 1) + size_t(f.W) &&
         c.Stride >= 2 * cw && c.Pix.size() >= size_t(c.Stride) * (ch - 1) + size_t(2 * cw);
}

RGBAf YUVToRGB(const scene::VideoFrame& f, float y, float cb, float cr) {
  const Coefficients k = coefficients(f.YUV);
  // Normalised luma 0..1 and colour differences −½..½.
  float yn, pb, pr;
  if (f.FullRange) {
    yn = y / 255.f;
    pb = (cb - 128.f) / 255.f;
    pr = (cr - 128.f) / 255.f;
  } else {
    yn = (y - 16.f) / 219.f;
    pb = (cb - 128.f) / 224.f;
    pr = (cr - 128.f) / 224.f;
  }
  const float r = yn + 2 * (1 - k.kr) * pr;
  const float b = yn + 2 * (1 - k.kb) * pb;
  // Solves Y = kr·R + kg·G + kb·B for G, with kg = 1 − kr − kb.
  const float g = (yn - k.kr * r - k.kb * b) / (1 - k.kr - k.kb);
  return RGBAf{std::clamp(r, 0.f, 1.f), std::clamp(g, 0.f, 1.f), std::clamp(b, 0.f, 1.f), 1.f};
}

RGBAf SampleVideo(const scene::VideoFrame& f, const scene::Rect& src, float u, float v,
                  bool nearest) {
  // Far-off points clamp to the edge anyway; keep the index arithmetic in range.
  if (!std::isfinite(u) || !std::isfinite(v)) return RGBAf{};
  u = std::clamp(u, -1e7f, 1e7f);
  v = std::clamp(v, -1e7f, 1e7f);
  const int cw = (f.W + 1) / 2, ch = (f.H + 1) / 2;
  int lx, hx, ly, hy, clx, chx, cly, chy;
  range(src.X, src.W, 1, f.W, lx, hx);
  range(src.Y, src.H, 1, f.H, ly, hy);
  range(src.X, src.W, 0.5f, cw, clx, chx);
  range(src.Y, src.H, 0.5f, ch, cly, chy);
  const auto& yp = f.Planes[0];
  const auto& cp = f.Planes[1];
  if (nearest) {
    const int x = std::clamp(int(std::floor(u)), lx, hx);
    const int y = std::clamp(int(std::floor(v)), ly, hy);
    // Each chroma sample spans a 2 × 2 luma block, and x, y are at least 0 here, so halving rounds
    // down.
    const int cx = std::clamp(x / 2, clx, chx), cy = std::clamp(y / 2, cly, chy);
    const uint8_t* c = &cp.Pix[size_t(cy) * cp.Stride + size_t(cx) * 2];
    return YUVToRGB(f, yp.Pix[size_t(y) * yp.Stride + x], c[0], c[1]);
  }
  const float yv = bilinear(yp, 1, 0, u - 0.5f, v - 0.5f, lx, hx, ly, hy);
  // For u = 1, the centre of the first 2 × 2 block, cu = 0: exactly chroma sample 0.
  const float cu = u / 2 - 0.5f, cv = v / 2 - 0.5f;
  const float cb = bilinear(cp, 2, 0, cu, cv, clx, chx, cly, chy);
  const float cr = bilinear(cp, 2, 1, cu, cv, clx, chx, cly, chy);
  return YUVToRGB(f, yv, cb, cr);
}

}  // namespace weft::raster
