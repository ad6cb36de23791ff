// The coverage of a rounded rectangle blurred by a Gaussian: exact along x
// (a difference of two error functions per row) and integrated along y with
// four samples per row, which is smooth enough for shadows at any σ ≥ 0.5.
#pragma once

#include <array>

#include "weft/internal/raster/shape.h"

namespace weft::raster {

// erf by a four-term rational approximation (error below 5e-4).
float Erf(float x);

class BlurredBox {
 public:
  // `shape` gives the box and its corners; one radius R (the largest) is
  // used for all four corners.
  void Setup(const Shape& shape, float sigma);

  // Prepares row centre yc; false when the row's total weight is ≤ 0.002.
  bool Row(float yc);
  // The blurred coverage at column centre xc of the current row.
  float Value(float xc) const;
  // Value at the centres of the `n` columns from x0, into `out`.
  void Values(int x0, int n, float* out) const;
  // The same when the row has full half-widths (uses the cached profile).
  bool Uniform() const { return uniform_; }
  float Weight() const { return W_; }
  // The profile p(x) of the unreduced box at xc.
  float Profile(float xc) const;
  // True when Profile gives the same values as o's (same centre,
  // half-width and σ).
  bool SameProfile(const BlurredBox& o) const { return cx_ == o.cx_ && hw_ == o.hw_ && k_ == o.k_; }
  // Columns whose centre lies more than 3.677σ inside the row's narrowest
  // half-width have the value Weight(): [x0, x1) in pixel centres.
  float InnerLeft() const { return cx_ - minHw_ + 3.677f * sigma_; }
  float InnerRight() const { return cx_ + minHw_ - 3.677f * sigma_; }
  float Sigma() const { return sigma_; }

 private:
  // The sum of the four terms at the `n` column centres `xc`.
  void values(const float* xc, int n, float* out) const;

  Shape shape_;
  float cx_ = 0, cy_ = 0, hw_ = 0, hh_ = 0, R_ = 0, sigma_ = 1, k_ = 1;
  std::array<float, 4> w_{}, hwk_{};
  float W_ = 0, minHw_ = 0;
  bool uniform_ = true;
};

}  // namespace weft::raster
