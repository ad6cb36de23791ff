/*
 * Rewrites ops whose transform is only a translation. The offset is added to the rectangle, glyph
 * positions, shadow cast and gradient points, and the transform is then cleared. A process-wide
 * relaxed atomic flag records whether folding is switched on; FoldTranslations itself does not
 * read it.
 */
#include "weft/internal/scene/fold.h"

#include <atomic>
#include <cmath>

namespace weft::scene {
namespace {

std::atomic<bool> enabled{false};

// Whole-pixel test: 3.0 passes and 2.5 does not.
bool whole(float v) { return std::floor(v) == v; }

}  // namespace

void EnableFoldTranslations() { enabled.store(true, std::memory_order_relaxed); }
bool FoldTranslationsEnabled() { return enabled.load(std::memory_order_relaxed); }

void FoldTranslations(Scene& s) {
  for (Op& op : s.Ops) {
    const Affine& t = op.Transform;
    if (!t.Set || t.Invalid || !t.PureTranslation()) continue;
    const float dx = t.X, dy = t.Y;
    switch (op.Kind) {
      case kFill:
      case kShadow:
      case kPushClip:
        break;
      case kImage:
        if (!whole(dx) || !whole(dy)) continue;
        break;
      case kGlyphs: {
        // A bad glyph range leaves the op transformed rather than indexing past Glyphs.
        if (!whole(dx) || !whole(dy) || op.Start > op.End || op.End > s.Glyphs.size()) continue;
        bool own = false;
        for (uint32_t i = op.Start; i < op.End; i++) own = own || s.Glyphs[i].Transform.Set;
        if (own) continue;
        for (uint32_t i = op.Start; i < op.End; i++) {
          s.Glyphs[i].X += dx;
          s.Glyphs[i].Y += dy;
        }
        break;
      }
      default:
        continue;
    }
    op.Rect.X += dx;
    op.Rect.Y += dy;
    if (op.Kind == kShadow && !op.Cast.Empty()) {
      op.Cast.X += dx;
      op.Cast.Y += dy;
    }
    // Gradient points live in the op's coordinates: linear paints move both end points, while
    // conic and radial paints move only their centre.
    if (op.Kind == kFill || op.Kind == kPushClip || op.Kind == kGlyphs) {
      switch (op.Paint) {
        case kLinear:
        case kLinearOklab:
        case kLinearStops:
        case kLinearStopsOklab:
          op.Gradient[0] += dx, op.Gradient[1] += dy;
          op.Gradient[2] += dx, op.Gradient[3] += dy;
          break;
        case kConic:
        case kConicOklab:
        case kRadial:
        case kRadialOklab:
          op.Gradient[0] += dx, op.Gradient[1] += dy;
          break;
        default:
          break;
      }
    }
    // An empty Affine replaces the folded translation, so the op is no longer drawn with a
    // transform.
    op.Transform = Affine{};
  }
}

}  // namespace weft::scene
