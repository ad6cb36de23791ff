/*
 * Computes per-op device bounds for a scene and compares the scene with a kept copy of the
 * previous frame to produce damage rectangles. Diff fills cur_bounds_ through OpBounds first. It
 * gives up on global changes; otherwise it trims the matching prefix and suffix and damages the
 * old and new bounds of the ops in between. Remember copies the scene's arrays, image versions and
 * atlas marks, then moves the current bounds into prev_bounds_, so each frame expects Diff
 * followed by Remember. AddBackdrops widens damage using the bounds from the last Diff.
 */
#include "weft/internal/scene/differ.h"

#include <algorithm>
#include <cmath>

#include "weft/internal/scene/geometry.h"

namespace weft::scene {
namespace {

// Expands every edge by `by` pixels; used for the merge gap and the glyph reach.
IRect grow(const IRect& r, int by) { return IRect{r.X0 - by, r.Y0 - by, r.X1 + by, r.Y1 + by}; }

IRect transformedBounds(const Affine& t, const Rect& r) { return RoundOut(t.Bounds(r)); }

// Every other field, the Wide index included, must match exactly; same() then adds the content
// checks.
bool sameOpFields(const Op& a, const Op& b) {
  // Glyph and stop indices are left out: runs and gradients compare by content.
  return a.Kind == b.Kind && a.Rect == b.Rect && a.Transform == b.Transform && a.Radii == b.Radii &&
         a.Continuous == b.Continuous && a.Color == b.Color && a.Color2 == b.Color2 &&
         a.Paint == b.Paint && a.Gradient == b.Gradient && a.Wide == b.Wide &&
         a.Border == b.Border && a.BorderColor == b.BorderColor && a.Dashed == b.Dashed &&
         a.BorderPaint == b.BorderPaint && a.Inset == b.Inset && a.Blur == b.Blur &&
         a.Cast == b.Cast && a.CastRadii == b.CastRadii && a.Image == b.Image && a.Src == b.Src &&
         a.Grayscale == b.Grayscale && a.Pixelated == b.Pixelated && a.Opacity == b.Opacity;
}

// The [start, end) range clipped to the first `limit` entries; false when the
// range does not lie within a list of `size` entries.
bool range(uint32_t start, uint32_t end, size_t size, size_t limit, size_t& s, size_t& e) {
  if (start > end || end > size) return false;
  s = start;
  // With start 0, end 40 and limit 32, e becomes 32, so only the first 32 entries are compared;
  // SIZE_MAX means no cap.
  e = (end - start > limit) ? start + limit : end;
  return true;
}

bool sameEffect(const EffectOp& a, std::span<const uint32_t> aw, const EffectOp& b,
                std::span<const uint32_t> bw) {
  // Scalars and pointers are compared first; the uniform and instance words are then compared by
  // content, so equal words at other offsets in Words still count as the same.
  if (a.Effect != b.Effect || a.Blur != b.Blur || a.Params != b.Params || a.Images != b.Images ||
      a.Glyphs != b.Glyphs || !(a.Origin == b.Origin) || a.Instances != b.Instances ||
      a.InstanceWords != b.InstanceWords)
    return false;
  auto words = [](std::span<const uint32_t> w, std::array<uint32_t, 2> r,
                  std::span<const uint32_t>& out) {
    // A reversed range, or one that runs past the word list, makes the effects compare different,
    // so the op is damaged instead of read out of range.
    if (r[0] > r[1] || r[1] > w.size()) return false;
    out = w.subspan(r[0], r[1] - r[0]);
    return true;
  };
  std::span<const uint32_t> ua, ub, ia, ib;
  if (!words(aw, a.Uniforms, ua) || !words(bw, b.Uniforms, ub) || !words(aw, a.Instance, ia) ||
      !words(bw, b.Instance, ib))
    return false;
  return std::equal(ua.begin(), ua.end(), ub.begin(), ub.end()) &&
         std::equal(ia.begin(), ia.end(), ib.begin(), ib.end());
}

}  // namespace

// Merges r into the first rectangle whose gap-grown copy overlaps it and returns without
// re-checking the others, so entries may overlap. Example: {0,0,10,10} grown by 8 reaches x 18, so
// {17,0,20,10} joins it.
void AddDamage(std::vector<IRect>& damage, const IRect& r) {
  if (r.Empty()) return;
  for (IRect& d : damage) {
    if (grow(d, kDamageMergeGap).Overlaps(r)) {
      d = d.Union(r);
      return;
    }
  }
  damage.push_back(r);
  // Going past kMaxDamage replaces the whole list with one bounding rectangle.
  if (damage.size() > kMaxDamage) {
    IRect all;
    for (const IRect& d : damage) all = all.Union(d);
    damage.assign(1, all);
  }
}

// Walks the ops once, keeping a stack of clip intersections, so each op is cut to the clips active
// when it runs. Pop clips keep empty bounds.
void OpBounds(const Scene& s, float reach, std::vector<IRect>& out) {
  out.assign(s.Ops.size(), IRect{});
  std::vector<IRect> clips;  // the intersection of the pushed clips so far
  // Acts as "no clip" at the bottom of the stack.
  const IRect unbounded{-1000000000, -1000000000, 1000000000, 1000000000};
  // Reach in whole pixels: a negative reach counts as zero, and 0.5 rounds up to 1.
  const int r = int(std::ceil(std::max(reach, 0.f)));
  for (size_t i = 0; i < s.Ops.size(); i++) {
    const Op& op = s.Ops[i];
    const IRect clip = clips.empty() ? unbounded : clips.back();
    // Ops with an invalid transform keep empty bounds. A push clip with one still pushes an empty
    // clip, so everything up to its pop is clipped away and the pop stays balanced.
    if (op.Transform.Invalid && op.Kind != kPopClip) {
      if (op.Kind == kPushClip) clips.push_back(IRect{});
      continue;
    }
    IRect b;
    switch (op.Kind) {
      case kShadow:
        if (op.Inset) {
          b = transformedBounds(op.Transform, op.Rect);
        } else {
          // The blurred shape reaches 3σ (σ = Blur / 2) past its edge; one
          // more pixel covers the rounding of the touched columns.
          const float g = std::ceil(1.5f * std::max(op.Blur, 0.f)) + 1;
          // Example: Blur 4 gives g = 7, so a 20-wide shadow at 100 spans 93..127.
          b = transformedBounds(op.Transform, Rect{op.Rect.X - g, op.Rect.Y - g, op.Rect.W + 2 * g,
                                                   op.Rect.H + 2 * g});
        }
        break;
      case kGlyphs: {
        size_t gs, ge;
        // A run with a bad range keeps empty bounds rather than reading past the glyph list.
        if (!range(op.Start, op.End, s.Glyphs.size(), SIZE_MAX, gs, ge)) break;
        for (size_t g = gs; g < ge; g++) {
          const Glyph& gl = s.Glyphs[g];
          Rect box{gl.X, gl.Y, gl.W, gl.H};
          // The glyph's own transform applies first, then the op transform; each device box is
          // grown by the reach before joining the union.
          Rect t = gl.Transform.Set ? gl.Transform.Bounds(box) : box;
          b = b.Union(grow(transformedBounds(op.Transform, t), r));
        }
        break;
      }
      case kPopClip:
        if (!clips.empty()) clips.pop_back();
        continue;
      case kPushClip:
        b = transformedBounds(op.Transform, op.Rect);
        // The clip op's own bounds are not cut by the enclosing clip, but the clip it pushes is.
        out[i] = b;
        clips.push_back(clip.Intersect(b));
        continue;
      default:
        b = transformedBounds(op.Transform, op.Rect);
        break;
    }
    out[i] = b.Intersect(clip);
  }
}

// A different atlas object, or an atlas whose log cannot describe the changes since the mark,
// means any glyph pixels may have moved. With no atlas on either side this returns false.
bool Differ::atlasReorganised(const Atlas* atlas, const AtlasMark& mark) const {
  if (atlas != mark.atlas) return true;
  if (!atlas) return false;
  return atlas->Changes(mark.gen, mark.version).all;
}

// Compares old op oi with new op ni, by field and by the content their indices point at, against
// the copies made by Remember. Any out-of-range index counts as changed, so the op is damaged
// rather than failing.
bool Differ::same(const Scene& s, size_t oi, size_t ni) const {
  const Op& a = ops_[oi];
  const Op& b = s.Ops[ni];
  if (!sameOpFields(a, b)) return false;
  // Wide indices are 1-based with 0 meaning none; sameOpFields has already made them equal, so
  // both are non-zero here.
  if (Wide && (a.Wide || b.Wide)) {
    if (a.Wide > wide_.size() || b.Wide > s.Wide.size()) return false;
    if (!(wide_[a.Wide - 1] == s.Wide[b.Wide - 1])) return false;
  }
  // Images compare by the version recorded at Remember, so bumping the version damages the op even
  // when the pointer is unchanged.
  if (b.Image && image_versions_[oi] != b.Image->version) return false;
  // Paints with stops compare their (first 32) stops.
  if (b.Paint >= kLinearStops) {
    size_t as, ae, bs, be;
    if (!range(a.Stops[0], a.Stops[1], stops_.size(), kMaxStops, as, ae) ||
        !range(b.Stops[0], b.Stops[1], s.Stops.size(), kMaxStops, bs, be))
      return false;
    if (!std::equal(stops_.begin() + as, stops_.begin() + ae, s.Stops.begin() + bs,
                    s.Stops.begin() + be))
      return false;
  }
  if (b.Kind == kGlyphs) {
    size_t as, ae, bs, be;
    if (!range(a.Start, a.End, glyphs_.size(), SIZE_MAX, as, ae) ||
        !range(b.Start, b.End, s.Glyphs.size(), SIZE_MAX, bs, be) || ae - as != be - bs)
      return false;
    for (size_t k = 0; k < ae - as; k++) {
      const Glyph& g = s.Glyphs[bs + k];
      if (!(glyphs_[as + k] == g)) return false;
      // Each glyph also checks whether its own atlas area was written since the remembered
      // version; writes elsewhere in that atlas leave the run clean.
      const Atlas* atlas = (g.Colored || g.Subpixel) ? s.ColorAtlas : s.MaskAtlas;
      const AtlasMark& mark = (g.Colored || g.Subpixel) ? color_ : mask_;
      if (atlas && atlas->ChangedSince(mark.version, IRect{g.U, g.V, g.U + g.UW, g.V + g.VH}))
        return false;
    }
  } else if (b.Kind == kEffect) {
    // Effect ops use Start as a single index into Effects.
    if (a.Start >= effects_.size() || b.Start >= s.Effects.size()) return false;
    if (!sameEffect(effects_[a.Start], words_, s.Effects[b.Start], s.Words)) return false;
  } else if (a.Start != b.Start || a.End != b.End) {
    return false;
  }
  return true;
}

Differ::Result Differ::Diff(const Scene& s) {
  // Bounds are computed first and kept even when the diff gives up, so Remember and AddBackdrops
  // can reuse them for this scene.
  OpBounds(s, Reach, cur_bounds_);
  diffed_ = &s;
  damage_.clear();
  // A first frame, a resize, a new clear colour, new text parameters or a reorganised atlas
  // returns ok false with no damage, meaning a full repaint.
  if (!valid_ || s.Width != width_ || s.Height != height_ || !(s.Clear == clear_) ||
      !(s.Text == text_) || atlasReorganised(s.MaskAtlas, mask_) ||
      atlasReorganised(s.ColorAtlas, color_))
    return Result{{}, false};
  const size_t n = ops_.size(), m = s.Ops.size();
  size_t prefix = 0;
  while (prefix < n && prefix < m && same(s, prefix, prefix)) prefix++;
  size_t suffix = 0;
  // Both limits subtract the prefix, so the suffix never overlaps it. With four ops and only op 2
  // changed, prefix is 2 and suffix is 1.
  while (suffix < n - prefix && suffix < m - prefix && same(s, n - 1 - suffix, m - 1 - suffix))
    suffix++;
  const IRect target{0, 0, int(s.Width), int(s.Height)};
  // Damage is clipped to the target before merging.
  auto add = [&](const IRect& r) { AddDamage(damage_, r.Intersect(target)); };
  // Equal lengths pair op i with op i, so only differing ops in the middle add damage. Other
  // lengths damage every old and new middle op. One op inserted after op 1 leaves an empty old
  // middle and a new middle holding just the inserted op.
  if (n == m) {
    for (size_t i = prefix; i < n - suffix; i++) {
      if (same(s, i, i)) continue;
      // Both the old and the new bounds are added, so a moved op damages where it was and where it
      // is.
      add(prev_bounds_[i]);
      add(cur_bounds_[i]);
    }
  } else {
    for (size_t i = prefix; i < n - suffix; i++) add(prev_bounds_[i]);
    for (size_t i = prefix; i < m - suffix; i++) add(cur_bounds_[i]);
  }
  return Result{damage_, true};
}

// Repeats until a pass changes nothing. An effect whose read area is partly damaged adds the whole
// area, which may in turn touch another effect's area.
std::vector<IRect> Differ::AddBackdrops(const Scene& s, std::vector<IRect> damage) const {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < s.Ops.size() && i < cur_bounds_.size(); i++) {
      const Op& op = s.Ops[i];
      if (op.Kind != kEffect || op.Start >= s.Effects.size()) continue;
      const EffectOp& e = s.Effects[op.Start];
      if (!e.Effect || !e.Effect->Backdrop || cur_bounds_[i].Empty()) continue;
      const IRect& b = cur_bounds_[i];
      const Rect box{float(b.X0), float(b.Y0), float(b.X1 - b.X0), float(b.Y1 - b.Y0)};
      const IRect area = b.Union(BackdropOf(s.Width, s.Height, box, e.Blur, s.Drawn).Area);
      bool touched = false;
      // Only an area that some damage rectangle overlaps without containing is added.
      for (const IRect& d : damage) touched = touched || (d.Overlaps(area) && !d.Contains(area));
      if (touched) {
        AddDamage(damage, area);
        changed = true;
      }
    }
    // Merge every two overlapping rectangles.
    for (bool merged = true; merged;) {
      // The merge scan restarts after every merge because erase shifts later entries. A merge also
      // sets changed, so backdrops are re-checked against the larger rectangles.
      merged = false;
      for (size_t a = 0; a < damage.size() && !merged; a++)
        for (size_t b = a + 1; b < damage.size() && !merged; b++)
          if (damage[a].Overlaps(damage[b])) {
            damage[a] = damage[a].Union(damage[b]);
            damage.erase(damage.begin() + b);
            merged = changed = true;
          }
    }
  }
  return damage;
}

// Copies everything same() reads, so the next Diff does not rely on this scene staying alive; Wide
// colours are kept only when Wide is on.
void Differ::Remember(const Scene& s) {
  valid_ = true;
  width_ = s.Width;
  height_ = s.Height;
  clear_ = s.Clear;
  text_ = s.Text;
  ops_.assign(s.Ops.begin(), s.Ops.end());
  glyphs_.assign(s.Glyphs.begin(), s.Glyphs.end());
  stops_.assign(s.Stops.begin(), s.Stops.end());
  effects_.assign(s.Effects.begin(), s.Effects.end());
  words_.assign(s.Words.begin(), s.Words.end());
  if (Wide)
    wide_.assign(s.Wide.begin(), s.Wide.end());
  else
    wide_.clear();
  image_versions_.resize(s.Ops.size());
  for (size_t i = 0; i < s.Ops.size(); i++)
    image_versions_[i] = s.Ops[i].Image ? s.Ops[i].Image->version : 0;
  mask_ = AtlasMark{s.MaskAtlas, s.MaskAtlas ? s.MaskAtlas->Gen() : 0,
                    s.MaskAtlas ? s.MaskAtlas->Version() : 0};
  color_ = AtlasMark{s.ColorAtlas, s.ColorAtlas ? s.ColorAtlas->Gen() : 0,
                     s.ColorAtlas ? s.ColorAtlas->Version() : 0};
  // Reuses the last Diff's bounds only when they were computed for this same scene object and have
  // one entry per op.
  if (diffed_ != &s || cur_bounds_.size() != s.Ops.size()) OpBounds(s, Reach, cur_bounds_);
  diffed_ = nullptr;
  // After the swap prev_bounds_ holds this frame's bounds and cur_bounds_ a copy, so Bounds()
  // still answers them until the next Diff.
  prev_bounds_.swap(cur_bounds_);
  cur_bounds_ = prev_bounds_;
}

void Differ::Release() {
  const float reach = Reach;
  const bool wide = Wide;
  *this = Differ();
  Reach = reach;
  Wide = wide;
}

}  // namespace weft::scene
