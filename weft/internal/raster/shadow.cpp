#include <algorithm>
#include <cmath>
#include <cstring>

#include "weft/internal/raster/blur_box.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/raster/worker.h"
#include "weft/internal/scene/geometry.h"

namespace weft::raster {

void Worker::shadow(const scene::Op& op) {
  const float opacity = op.Opacity == 0 ? 1.f : op.Opacity;
  const float sigma = op.Blur / 2;
  const bool hasCast = !op.Cast.Empty();
  if (const std::optional<scene::Op> plain = PlainShadowFill(op, opacity)) {
    fill(*plain);
    return;
  }
  const RGBAf color = Premultiply(op.Color, opacity);
  if (color.a <= 0) return;
  const Pixel solid = Pixel::From(color);
  const Shape shape = Shape::Make(op.Rect, op.Radii, op.Continuous);
  std::optional<scene::Affine> inv;
  if (op.Transform.Set) {
    inv = op.Transform.Inverse();
    if (!inv) return;
  }

  if (op.Inset) {
    // The outside of the hole (the cast shape, or the shape itself) blurred,
    // then clipped to the shape.
    const Shape holeShape = hasCast ? Shape::Make(op.Cast, op.CastRadii, op.Continuous) : shape;
    const bool sharp = sigma < 0.5f;
    BlurredBox hole;
    hole.Setup(holeShape, sigma);
    scene::IRect r;
    if (!span(scene::RoundOut(op.Transform.Bounds(op.Rect)), r)) return;
    for (int y = r.Y0; y < r.Y1; y++) {
      uint8_t* row = target_->Row(y);
      bool rowOk = false;
      float rowY = NAN;
      for (int x = r.X0; x < r.X1; x++) {
        const float cc = clips_.Coverage(x, y);
        if (cc <= 0) continue;
        scene::Point p{x + 0.5f, y + 0.5f};
        if (inv) p = inv->Apply(p);
        const float f = shape.Coverage(p.X, p.Y);
        if (f <= 0) continue;
        float inside;
        if (sharp) {
          inside = holeShape.Coverage(p.X, p.Y);
        } else {
          if (p.Y != rowY) rowY = p.Y, rowOk = hole.Row(p.Y);
          inside = rowOk ? std::clamp(hole.Value(p.X), 0.f, 1.f) : 0.f;
        }
        const float v = f * (1 - inside);
        if (v <= 0.002f) continue;
        blendPixel(row + size_t(x) * 4, color, v * cc);
      }
    }
    return;
  }

  BlurredBox box;
  box.Setup(shape, sigma);
  const float reach = 3 * sigma;
  const Shape cast = hasCast ? Shape::Make(op.Cast, op.CastRadii, op.Continuous) : Shape{};
  const scene::Rect grown{shape.X - reach, shape.Y - reach, shape.W + 2 * reach,
                          shape.H + 2 * reach};
  scene::IRect r;
  if (!span(scene::RoundOut(op.Transform.Bounds(grown)), r)) return;

  auto value = [&](float px, float py, bool& skipCast) {
    skipCast = false;
    if (!hasCast) return 1.f;
    const float c = cast.Coverage(px, py);
    if (c >= 1) skipCast = true;
    return 1 - c;
  };

  if (inv) {
    for (int y = r.Y0; y < r.Y1; y++) {
      uint8_t* row = target_->Row(y);
      for (int x = r.X0; x < r.X1; x++) {
        const float cc = clips_.Coverage(x, y);
        if (cc <= 0) continue;
        const scene::Point p = inv->Apply(x + 0.5f, y + 0.5f);
        if (!box.Row(p.Y)) continue;
        bool skip;
        const float k = value(p.X, p.Y, skip);
        if (skip) continue;
        const float v = box.Value(p.X) * k;
        if (v <= 0.002f) continue;
        blendPixel(row + size_t(x) * 4, color, std::min(v, 1.f) * cc);
      }
    }
    return;
  }

  // The horizontal profile is the same for every uniform row, and for the
  // next band of the same shadow when its columns are the same.
  const int n = r.X1 - r.X0;
  if (!(profileOf_ && profileOf_->SameProfile(box) && profileX0_ == r.X0 &&
        profile_.size() == size_t(n))) {
    profile_.resize(size_t(n));
    for (int i = 0; i < n; i++) profile_[i] = box.Profile(r.X0 + i + 0.5f);
    profileOf_ = box;
    profileX0_ = r.X0;
  }

  runsPrev_.clear(), runsCur_.clear();
  runsY_ = r.Y0 - 2;
  int castX0 = 0, castX1 = 0;
  if (hasCast) cast.Extent(castX0, castX1);
  const int castY0 = hasCast ? int(std::floor(cast.Y)) : 0;
  const int castY1 = hasCast ? int(std::ceil(cast.Y + cast.H)) : 0;

  for (int y = r.Y0; y < r.Y1; y++) {
    const float py = y + 0.5f;
    if (!box.Row(py)) continue;
    const float W = box.Weight();
    uint8_t* row = target_->Row(y);
    int c0, c1;
    clips_.SolidRange(y, c0, c1);
    // Columns deep inside take the row weight as they are.
    int i0 = std::max(int(std::ceil(box.InnerLeft() - 0.5f)), std::max(c0, r.X0));
    int i1 = std::min(int(std::floor(box.InnerRight() - 0.5f)) + 1, std::min(c1, r.X1));
    // The cast shape's solid span is left untouched; its edges need coverage.
    int k0 = 0, k1 = 0;
    const bool castRow = hasCast && y >= castY0 && y < castY1;
    if (castRow) cast.SolidSpan(y, k0, k1);
    const Pixel inner = Pixel::From(color * std::min(W, 1.f));
    int o0, o1;
    occluded(y, c0, c1, o0, o1);
    // Rows that cross the corners need the full sum per column. The value
    // is symmetric about the box centre, so when the centre falls on a
    // pixel edge or centre each mirrored column is computed once.
    const bool uniform = box.Uniform();
    if (uniform) {
      // The runs of the row above are reusable when it was uniform with
      // the same weight.
      if (runsY_ == y - 1 && runsW_ == W)
        std::swap(runsPrev_, runsCur_);
      else
        runsPrev_.clear();
      runsCur_.clear();
      runsY_ = y, runsW_ = W;
    } else {
      runsPrev_.clear(), runsCur_.clear();
      runsY_ = r.Y0 - 2;
    }
    if (!uniform) {
      values_.resize(size_t(n));
      const float twice = 2 * (shape.X + shape.W / 2);
      const bool mirror = std::fabs(twice - std::round(twice)) < 1e-4f;
      const int m0 = int(std::round(twice)) - 1;  // mirror of column x is m0 − x
      // A column is skipped when occluded, copied from its mirror when that
      // lies to its left, within the box and not occluded, set to W when
      // deep inside, else evaluated. Those classes change only at the cuts
      // below, so each segment between two cuts is handled at once, in
      // order from the left (a mirror is always ready before its copy).
      float* values = values_.data();  // column x at x − r.X0
      auto occludedAt = [&](int x) { return x >= o0 && x < o1; };
      auto mirroredAt = [&](int x) {
        const int m = m0 - x;
        return mirror && m < x && m >= r.X0 && !occludedAt(m);
      };
      int cuts[] = {r.X0, r.X1, o0, o1, i0, i1, r.X0, r.X0, r.X0, r.X0};
      if (mirror) {
        cuts[6] = int(std::floor(m0 / 2.)) + 1;  // the first x with m0 − x < x
        cuts[7] = m0 - r.X0 + 1;                 // the last x with m0 − x ≥ r.X0, plus one
        cuts[8] = m0 - o1 + 1;                   // the x whose mirrors are occluded
        cuts[9] = m0 - o0 + 1;
      }
      for (int& c : cuts) c = std::clamp(c, r.X0, r.X1);
      std::sort(std::begin(cuts), std::end(cuts));
      int run = r.X1;  // start of the pending run of evaluated columns (r.X1: none)
      auto flush = [&](int end) {
        if (run < end) box.Values(run, end - run, values + (run - r.X0));
        run = r.X1;
      };
      for (size_t k = 0; k + 1 < std::size(cuts); k++) {
        const int a = cuts[k], b = cuts[k + 1];
        if (a == b) continue;
        if (occludedAt(a)) {
          flush(a);
        } else if (mirroredAt(a)) {
          flush(a);
          for (int x = a; x < b; x++) values[x - r.X0] = values[m0 - x - r.X0];
        } else if (a >= i0 && a < i1) {
          flush(a);
          std::fill(values + (a - r.X0), values + (b - r.X0), W);  // the span below writes these
        } else if (run == r.X1) {
          run = a;
        }
      }
      flush(r.X1);
    }
    // The columns [a, b) that are not occluded: their coverages (0 where
    // nothing is drawn), then one blend per run.
    auto pixels = [&](int a, int b) {
      ForUncovered(a, b, o0, o1, [&](int e0, int e1) {
        constexpr int kChunk = 64;
        float cov[kChunk];
        for (int x0 = e0; x0 < e1; x0 += kChunk) {
          const int m = std::min(kChunk, e1 - x0);
          const float* v = uniform ? profile_.data() + (x0 - r.X0) : values_.data() + (x0 - r.X0);
          const bool plain = !castRow && x0 >= c0 && x0 + m <= c1;
          uint8_t* d = row + size_t(x0) * 4;
          BlendedRun* memo = nullptr;
          if (plain && uniform) {
            for (const BlendedRun& p : runsPrev_)
              if (p.x0 == x0 && p.n == m && std::memcmp(p.before, d, size_t(m) * 4) == 0) {
                runsCur_.push_back(p);
                std::memcpy(d, p.after, size_t(m) * 4);
                memo = &runsCur_.back();
                break;
              }
            if (memo) continue;
            memo = &runsCur_.emplace_back();
            memo->x0 = x0, memo->n = m;
            std::memcpy(memo->before, d, size_t(m) * 4);
          }
          if (plain) {
            for (int i = 0; i < m; i++) {
              const float vi = uniform ? v[i] * W : v[i];
              cov[i] = vi <= 0.002f ? 0.f : std::min(vi, 1.f);
            }
          } else {
            for (int i = 0; i < m; i++) {
              const int x = x0 + i;
              cov[i] = 0;
              const float cc = (x >= c0 && x < c1) ? 1.f : clips_.Coverage(x, y);
              if (cc <= 0) continue;
              float vi = uniform ? v[i] * W : v[i];
              if (castRow) {
                if (x >= k0 && x < k1) continue;
                vi *= 1 - cast.Coverage(x + 0.5f, py);
              }
              if (vi <= 0.002f) continue;
              cov[i] = std::min(vi, 1.f) * cc;
            }
          }
          blendRow(d, color, cov, m);
          if (memo) std::memcpy(memo->after, d, size_t(m) * 4);
        }
      });
    };
    if (i1 <= i0 || W <= 0.002f) {
      pixels(r.X0, r.X1);
      continue;
    }
    pixels(r.X0, i0);
    if (castRow) {
      // Inside the span only the cast's edge columns need evaluation.
      const int e0 = std::clamp(castX0, i0, i1), e1 = std::clamp(castX1, i0, i1);
      const int s0 = std::clamp(k0, e0, e1), s1 = std::clamp(std::max(k1, k0), s0, e1);
      ForUncovered(i0, e0, o0, o1, [&](int a, int b) {
        blendSpan(row + size_t(a) * 4, b - a, W >= 1 ? solid : inner);
      });
      pixels(e0, s0);
      pixels(s1, e1);
      ForUncovered(e1, i1, o0, o1, [&](int a, int b) {
        blendSpan(row + size_t(a) * 4, b - a, W >= 1 ? solid : inner);
      });
    } else {
      ForUncovered(i0, i1, o0, o1, [&](int a, int b) {
        blendSpan(row + size_t(a) * 4, b - a, W >= 1 ? solid : inner);
      });
    }
    pixels(i1, r.X1);
  }
}

}  // namespace weft::raster
