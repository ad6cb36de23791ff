// The coverage rasteriser: exact signed-area accumulation of polygon edges
// into a float cell buffer covering the shape's device box, resolved into an
// 8-bit coverage mask with the non-zero or even-odd rule.
#pragma once

#include <cstdint>
#include <vector>

#include "weft/internal/svg/flatten.h"

namespace weft::svg {

// An 8-bit coverage mask placed at (x, y) in the target.
struct Mask {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> a;  // w × h
  bool Empty() const { return w <= 0 || h <= 0; }
  uint8_t At(int tx, int ty) const {
    tx -= x, ty -= y;
    return (tx >= 0 && ty >= 0 && tx < w && ty < h) ? a[static_cast<size_t>(ty) * w + tx] : 0;
  }
};

class Rasterizer {
 public:
  // Fills `out` with the coverage of `polys` (device space, each closed
  // implicitly) clipped to a target of `target_w` × `target_h`. Shapes with
  // coordinates beyond ±16777216 are invisible.
  void Fill(const Contours& polys, bool even_odd, int target_w, int target_h, Mask* out);

 private:
  void edge(Point a, Point b);
  void line(Point a, Point b);

  std::vector<float> cells_;  // reused between shapes
  int w_ = 0, h_ = 0, stride_ = 0;
  double ox_ = 0, oy_ = 0;
};

}  // namespace weft::svg
