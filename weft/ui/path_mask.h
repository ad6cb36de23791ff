// Path coverage: a flattened (and trimmed) path is stroked into an outline
// or filled as it is, rasterised into one-byte coverage masks keyed by a
// hash of the geometry, placed in the text system's mask atlas (cached there
// across frames) and emitted as the glyphs of one glyph-run op.
//
// One pathScratch per painter; its buffers are reused from path to path.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weft/internal/svg/coverage.h"
#include "weft/internal/svg/flatten.h"
#include "weft/internal/svg/stroke.h"
#include "weft/ui/path_flatten.h"

namespace weft::ui {

// Masks are cut into tiles of this side; at most kPathTilesMax of them may
// show. A mask side beyond kPathSpanMax cannot be placed with float points.
inline constexpr int kPathTile = 512;
inline constexpr int kPathTilesMax = 64;
inline constexpr int64_t kPathSpanMax = int64_t(1) << 22;

// What one path paints, in device pixels.
struct pathJob {
  int x = 0, y = 0, w = 0, h = 0;  // the mask's origin and size
  float halfWidth = 0;             // 0 for fills
  bool full = false;               // every pixel fully covered
  uint64_t key = 0;
};

// Why a path was not drawn (empty when it was, or when it is empty).
struct pathResult {
  pathJob job;
  float alpha = 1;  // fade of a trimmed stroke shorter than its width
  std::string notDrawn;
  bool empty = true;
};

class pathScratch {
 public:
  // Flattens, trims and outlines `p` (width ≤ 0: a fill) at `scale` mapped
  // by `t`, and computes the mask's job.
  pathResult prepare(const Path& p, float scale, const scene::Affine& t, float width);
  // Rasterises the prepared outline's coverage over the tile (tx, ty, tw, th)
  // of the job's mask into `pix` (rows `stride` bytes apart).
  void rasterise(const pathJob& job, int tx, int ty, int tw, int th, uint8_t* pix, int stride);

  // The flattened and kept polylines of the last prepare (for tests).
  const polyline& flat() const { return flat_; }
  const polyline& kept() const { return kept_; }
  float keptLength() const { return keptLength_; }

 private:
  polyline flat_, kept_;
  float keptLength_ = 0;
  svg::Contours lines_, outline_, moved_;
  svg::Stroker stroker_;
  svg::StrokeStyle style_;
  svg::Rasterizer raster_;
  svg::Mask mask_;
  bool evenOdd_ = false;
};

}  // namespace weft::ui
