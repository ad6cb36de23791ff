// Painting paths: the prepared mask is cut into tiles, the tiles that show
// inside the clip are placed in the mask atlas (reused across frames by their
// key) and emitted as the glyphs of one glyph-run op.
#include <algorithm>
#include <cmath>

#include "weft/internal/text/system.h"
#include "weft/ui/painter.h"
#include "weft/ui/path_mask.h"

namespace weft::ui {

void Painter::FillPath(const Path& p, Color c) { pathOp(p, 0, c, nullptr); }

void Painter::StrokePath(const Path& p, float width, Color c) {
  if (width > 0) pathOp(p, width, c, nullptr);
}

void Painter::StrokePathConicGradient(const Path& p, const ConicGradient& g, float width) {
  if (width > 0) pathOp(p, width, Color{255, 255, 255, 255}, &g);
}

void Painter::pathOp(const Path& p, float width, Color c, const ConicGradient* conic) {
  if (text_ == nullptr || p.cmds().empty()) return;
  // Affine transforms are applied to the points, so the mask is rasterised
  // as it shows; a projective one stays on the op.
  const bool projective = transform.Projective();
  const pathResult r = paths_->prepare(p, scale_, projective ? scene::Affine{} : transform, width);
  if (r.empty) return;
  if (!r.notDrawn.empty()) {
    warnPath(r.notDrawn);
    return;
  }
  const pathJob& job = r.job;
  // The tiles that show inside the clip.
  const scene::Rect b =
      projective
          ? transform.Bounds(scene::Rect{float(job.x), float(job.y), float(job.w), float(job.h)})
          : scene::Rect{float(job.x), float(job.y), float(job.w), float(job.h)};
  const float vx0 = std::max(b.X, clip.X) - b.X, vy0 = std::max(b.Y, clip.Y) - b.Y;
  const float vx1 = std::min(b.X + b.W, clip.X + clip.W) - b.X;
  const float vy1 = std::min(b.Y + b.H, clip.Y + clip.H) - b.Y;
  if (!(vx1 > vx0 && vy1 > vy0)) return;
  // Under a projective transform the whole mask is kept (the visible part of
  // the untransformed mask is not a rectangle).
  const int tx0 = projective ? 0 : int(vx0) / kPathTile,
            ty0 = projective ? 0 : int(vy0) / kPathTile;
  const int tx1 = projective ? (job.w - 1) / kPathTile : std::min(int(vx1), job.w - 1) / kPathTile;
  const int ty1 = projective ? (job.h - 1) / kPathTile : std::min(int(vy1), job.h - 1) / kPathTile;
  if (int64_t(tx1 - tx0 + 1) * (ty1 - ty0 + 1) > kPathTilesMax) {
    warnPath("more than pathTilesMax tiles of its mask show");
    return;
  }
  scene::Color color = sceneColor(c);
  color.A = static_cast<uint8_t>(std::lround(color.A * std::clamp(r.alpha, 0.f, 1.f)));
  scene::Op op;
  op.Kind = scene::kGlyphs;
  op.Start = static_cast<uint32_t>(scene_->Glyphs.size());
  for (int ty = ty0; ty <= ty1; ++ty) {
    for (int tx = tx0; tx <= tx1; ++tx) {
      const int x = tx * kPathTile, y = ty * kPathTile;
      const int w = std::min(kPathTile, job.w - x), h = std::min(kPathTile, job.h - y);
      const uint64_t key = job.key ^ ((uint64_t(ty) << 32 | uint32_t(tx)) * 0x9E3779B97F4A7C15ull);
      const text::GlyphImage img = text_->Mask(key, w, h, [&](uint8_t* pix, int stride) {
        paths_->rasterise(job, x, y, w, h, pix, stride);
      });
      if (!img.OK) {
        if (text_->MaskFull()) {
          atlasFull = true;  // painted again after the atlas made room
        } else if (w >= scene::Atlas::kMaxSide || h >= scene::Atlas::kMaxSide) {
          warnPath("its mask is larger than the largest atlas");
        }
        continue;  // a blank tile has no pixels to place
      }
      scene::Glyph g;
      g.X = float(job.x + x);
      g.Y = float(job.y + y);
      g.W = float(w);
      g.H = float(h);
      g.U = img.X;
      g.V = img.Y;
      g.UW = img.W;
      g.VH = img.H;
      g.Color = color;
      scene_->Glyphs.push_back(g);
    }
  }
  op.End = static_cast<uint32_t>(scene_->Glyphs.size());
  if (op.End == op.Start) return;
  if (conic != nullptr) {
    conicPaint(op, scene::Rect{float(job.x), float(job.y), float(job.w), float(job.h)}, *conic);
  } else {
    op.Color = color;
  }
  emit(op);
  if (!projective) scene_->Ops.back().Transform = scene::Affine{};
}

}  // namespace weft::ui
