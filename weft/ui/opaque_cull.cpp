/*
 * Walks the ops from last to first, so each op is tested only against occluders painted after it.
 * An op whose bounds fit inside either cross of one occluder is dropped, unless it lies in a kept
 * range. The surviving ops are then compacted in place, and the kept ranges are remapped through a
 * running count of survivors.
 */
#include "weft/ui/opaque_cull.h"

#include <algorithm>
#include <cmath>

namespace weft::ui {
namespace {

struct box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool inside(const box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
  float area() const { return (x1 - x0) * (y1 - y0); }
};

// What an occluder hides: the two crosses of its rounded box.
struct occluder {
  box wide, tall;
};

box boundsOf(const scene::Rect& r, const scene::Affine& t) {
  const scene::Rect b = t.Bounds(r);
  return box{b.X, b.Y, b.X + b.W, b.Y + b.H};
}

// The device bounds an op may touch, or false when unknown (never culled).
bool opBounds(const scene::Scene& s, const scene::Op& op, box& out) {
  switch (op.Kind) {
    case scene::kFill:
    case scene::kImage:
      out = boundsOf(op.Rect, op.Transform);
      // A blurred image can paint past its rect, so false is returned even though out was written.
      if (op.Kind == scene::kImage && op.Blur > 0) return false;
      return true;
    case scene::kShadow: {
      if (op.Inset) {
        out = boundsOf(op.Rect, op.Transform);
        return true;
      }
      // Grows the rect by the blur's reach on every side; for example, blur 4 adds 8 on each edge
      // before the transform.
      const float reach = op.Blur * 1.5f + 2;
      out = boundsOf(scene::Rect{op.Rect.X - reach, op.Rect.Y - reach, op.Rect.W + 2 * reach,
                                 op.Rect.H + 2 * reach},
                     op.Transform);
      return true;
    }
    case scene::kGlyphs: {
      if (op.Start >= op.End || op.End > s.Glyphs.size()) return false;
      // Starts as an inverted box, so the first glyph sets every edge.
      box u{1e30f, 1e30f, -1e30f, -1e30f};
      for (uint32_t i = op.Start; i < op.End; ++i) {
        const scene::Glyph& g = s.Glyphs[i];
        if (g.Transform.Set) return false;
        // Each glyph's box is padded by one pixel on all sides.
        u.x0 = std::min(u.x0, g.X - 1), u.y0 = std::min(u.y0, g.Y - 1);
        u.x1 = std::max(u.x1, g.X + g.W + 1), u.y1 = std::max(u.y1, g.Y + g.H + 1);
      }
      const box t = boundsOf(scene::Rect{u.x0, u.y0, u.x1 - u.x0, u.y1 - u.y0}, op.Transform);
      out = t;
      return true;
    }
    default:
      return false;
  }
}

bool hides(const scene::Op& op, occluder& o) {
  const bool hole = op.Kind == scene::kHole;
  if (!hole) {
    // Holes skip these paint checks; any other op must be a kFill with solid paint, alpha 255 and
    // Wide 0.
    if (op.Kind != scene::kFill || op.Paint != scene::kSolid || op.Color.A != 255 || op.Wide != 0) {
      return false;
    }
    if (!(op.Opacity == 0 || op.Opacity == 1)) return false;
  }
  if (op.Transform.Set && !op.Transform.PureTranslation()) return false;
  const box b = boundsOf(op.Rect, op.Transform);
  // An empty or inverted box hides nothing.
  if (!(b.x1 > b.x0 && b.y1 > b.y0)) return false;
  float r = 0;
  // The largest corner radius trims both crosses. For a box from 0 to 100 with radius 10, wide is
  // (0,10)–(100,90) and tall is (10,0)–(90,100).
  for (float v : op.Radii) r = std::max(r, std::fabs(v));
  o.wide = box{b.x0, b.y0 + r, b.x1, b.y1 - r};
  o.tall = box{b.x0 + r, b.y0, b.x1 - r, b.y1};
  return true;
}

}  // namespace

size_t cullHidden(scene::Scene& s, std::vector<std::pair<size_t, size_t>>& keep) {
  const size_t n = s.Ops.size();
  std::vector<uint8_t> drop(n, 0);
  std::vector<uint8_t> kept(n, 0);
  for (const auto& [b, e] : keep) {
    for (size_t i = b; i < e && i < n; ++i) kept[i] = 1;
  }
  std::vector<occluder> occ;
  // Because the scan runs backwards, a kPopClip opens a clip; ops at depth above 0 never become
  // occluders, since a clip may cut them short of their bounds.
  int depth = 0;  // clips open around the op (counted from the end)
  size_t dropped = 0;
  for (size_t i = n; i-- > 0;) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == scene::kPopClip) {
      ++depth;
      continue;
    }
    if (op.Kind == scene::kPushClip) {
      // Clamped at 0 so that an unmatched push cannot drive the depth negative.
      depth = std::max(depth - 1, 0);
      continue;
    }
    box b;
    // A kept op is never dropped, but it may still hide earlier ops.
    if (!kept[i] && opBounds(s, op, b)) {
      for (const occluder& o : occ) {
        if (b.inside(o.wide) || b.inside(o.tall)) {
          drop[i] = 1;
          ++dropped;
          break;
        }
      }
    }
    occluder o;
    if (!drop[i] && depth == 0 && hides(op, o)) {
      occ.push_back(o);
      // Sorted largest first, so pop_back discards the smallest and at most kOccluders remain.
      std::sort(occ.begin(), occ.end(), [](const occluder& a, const occluder& c) {
        return std::max(a.wide.area(), a.tall.area()) > std::max(c.wide.area(), c.tall.area());
      });
      if (occ.size() > kOccluders) occ.pop_back();
    }
  }
  // When nothing was dropped, both the ops and keep are left untouched.
  if (dropped == 0) return 0;
  // Renumber: before[i] = ops kept ahead of op i.
  std::vector<size_t> before(n + 1, 0);
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    // For example, dropping op 1 of 3 gives before = {0,1,1,2}, so a kept range [2,3) becomes
    // [1,2).
    before[i] = w;
    if (!drop[i]) s.Ops[w++] = std::move(s.Ops[i]);
  }
  before[n] = w;
  s.Ops.resize(w);
  for (auto& [b, e] : keep) {
    // Ends past the list are clamped to n before lookup.
    b = before[std::min(b, n)];
    e = before[std::min(e, n)];
  }
  return dropped;
}

}  // namespace weft::ui
