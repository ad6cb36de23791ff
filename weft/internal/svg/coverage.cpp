#include "weft/internal/svg/coverage.h"

#include <algorithm>
#include <cmath>

namespace weft::svg {
namespace {
constexpr double kFar = 16777216;
}

void Rasterizer::Fill(const Contours& polys, bool even_odd, int target_w, int target_h, Mask* out) {
  out->w = out->h = 0;
  out->a.clear();
  BoxBuilder bb;
  for (Point p : polys.pts) {
    if (!(std::fabs(p.x) <= kFar && std::fabs(p.y) <= kFar)) return;  // also NaN
    bb.Add(p);
  }
  if (!bb.Any()) return;
  int x0 = std::max(0, static_cast<int>(std::floor(bb.x0)));
  int y0 = std::max(0, static_cast<int>(std::floor(bb.y0)));
  int x1 = std::min(target_w, static_cast<int>(std::ceil(bb.x1)));
  int y1 = std::min(target_h, static_cast<int>(std::ceil(bb.y1)));
  if (x1 <= x0 || y1 <= y0) return;
  w_ = x1 - x0, h_ = y1 - y0;
  // Two spare cells per row: one for cover carried past the last pixel and
  // one for edges clamped to the right border.
  stride_ = w_ + 2;
  ox_ = x0, oy_ = y0;
  cells_.assign(static_cast<size_t>(stride_) * h_, 0.f);
  for (size_t i = 0; i < polys.Count(); ++i) {
    size_t b = polys.Begin(i), e = polys.ends[i];
    if (e - b < 2) continue;
    for (size_t k = b; k + 1 < e; ++k) edge(polys.pts[k], polys.pts[k + 1]);
    edge(polys.pts[e - 1], polys.pts[b]);
  }
  out->x = x0, out->y = y0, out->w = w_, out->h = h_;
  out->a.resize(static_cast<size_t>(w_) * h_);
  for (int y = 0; y < h_; ++y) {
    const float* row = &cells_[static_cast<size_t>(y) * stride_];
    uint8_t* dst = &out->a[static_cast<size_t>(y) * w_];
    float acc = 0;
    if (even_odd) {
      for (int x = 0; x < w_; ++x) {
        acc += row[x];
        float c = std::fmod(std::fabs(acc), 2.f);
        if (c > 1) c = 2 - c;
        dst[x] = static_cast<uint8_t>(c * 255 + 0.5f);
      }
    } else {
      for (int x = 0; x < w_; ++x) {
        acc += row[x];
        float c = std::min(std::fabs(acc), 1.f);
        dst[x] = static_cast<uint8_t>(c * 255 + 0.5f);
      }
    }
  }
}

// Splits an edge at the left and right borders of the buffer: parts beyond
// the left border still add their full cover (as a vertical edge on the
// border); parts beyond the right border only touch the spare cell.
void Rasterizer::edge(Point a, Point b) {
  a.x -= ox_, a.y -= oy_, b.x -= ox_, b.y -= oy_;
  if (a.y == b.y) return;
  double w = w_;
  double xs[2] = {0, w};
  Point pts[4];
  int n = 0;
  pts[n++] = a;
  double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  double ts[2];
  int nt = 0;
  for (double bx : xs) {
    if (lo < bx && bx < hi) ts[nt++] = (bx - a.x) / (b.x - a.x);
  }
  if (nt == 2 && ts[0] > ts[1]) std::swap(ts[0], ts[1]);
  for (int i = 0; i < nt; ++i) pts[n++] = {a.x + (b.x - a.x) * ts[i], a.y + (b.y - a.y) * ts[i]};
  pts[n++] = b;
  for (int i = 0; i + 1 < n; ++i) {
    Point p = pts[i], q = pts[i + 1];
    double mid = (p.x + q.x) / 2;
    if (mid <= 0)
      p.x = q.x = 0;
    else if (mid >= w)
      p.x = q.x = w;
    else
      p.x = std::clamp(p.x, 0.0, w), q.x = std::clamp(q.x, 0.0, w);
    line(p, q);
  }
}

// Accumulates one edge lying within 0 <= x <= w: for every row it crosses,
// the area to its right within each touched cell, and the rest of its cover in
// the cell after the last one touched (downward edges count +1, upward −1).
void Rasterizer::line(Point a, Point b) {
  if (a.y == b.y) return;
  float dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  if (b.y <= 0 || a.y >= h_) return;
  double dxdy = (b.x - a.x) / (b.y - a.y);
  double x = a.x;
  if (a.y < 0) x -= a.y * dxdy;
  x = std::clamp(x, 0.0, static_cast<double>(w_));
  int ystart = std::max(0, static_cast<int>(std::floor(a.y)));
  int yend = std::min(h_, static_cast<int>(std::ceil(b.y)));
  for (int y = ystart; y < yend; ++y) {
    float* row = &cells_[static_cast<size_t>(y) * stride_];
    double dy = std::min(y + 1.0, b.y) - std::max(static_cast<double>(y), a.y);
    double xnext = x + dxdy * dy;
    if (y + 1.0 >= b.y) xnext = b.x;  // no drift at the edge's end
    xnext = std::clamp(xnext, 0.0, static_cast<double>(w_));
    float d = static_cast<float>(dy) * dir;
    double xa = std::min(x, xnext), xb = std::max(x, xnext);
    double x0floor = std::floor(xa);
    int x0i = static_cast<int>(x0floor);
    double x1ceil = std::ceil(xb);
    int x1i = static_cast<int>(x1ceil);
    if (x1i <= x0i + 1) {
      float xmf = static_cast<float>(0.5 * (x + xnext) - x0floor);
      row[x0i] += d - d * xmf;
      row[x0i + 1] += d * xmf;
    } else {
      float s = static_cast<float>(1 / (xb - xa));
      float x0f = static_cast<float>(xa - x0floor);
      float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
      float x1f = static_cast<float>(xb - x1ceil + 1);
      float am = 0.5f * s * x1f * x1f;
      row[x0i] += d * a0;
      if (x1i == x0i + 2) {
        row[x0i + 1] += d * (1 - a0 - am);
      } else {
        float a1 = s * (1.5f - x0f);
        row[x0i + 1] += d * (a1 - a0);
        for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
        float a2 = a1 + (x1i - x0i - 3) * s;
        row[x1i - 1] += d * (1 - a2 - am);
      }
      row[x1i] += d * am;
    }
    x = xnext;
  }
}

}  // namespace weft::svg
