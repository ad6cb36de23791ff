// Differ: compares a frame's scene with the previous one and answers the
// device rectangles that changed, so renderers redraw and present only those.
//
// The previous frame is kept as a copy in buffers reused between frames; an
// unchanged frame costs one field-wise pass over the op list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "weft/internal/scene/scene.h"

namespace weft::scene {

// At most this many damage rectangles; more collapse into their union.
inline constexpr size_t kMaxDamage = 8;
// A new rectangle within this many pixels of an existing one merges with it.
inline constexpr int kDamageMergeGap = 8;

// Adds `r` to a damage list with the merging rules above.
void AddDamage(std::vector<IRect>& damage, const IRect& r);

// The device bounds of each op of `scene` (see Differ::Bounds).
void OpBounds(const Scene& scene, float reach, std::vector<IRect>& out);

class Differ {
 public:
  float Reach = 0;    // extra pixels around glyph bounds
  bool Wide = false;  // compare extended-range colours

  struct Result {
    std::span<const IRect> damage;
    bool ok = false;  // false: everything must be repainted
  };
  // Compares `scene` with the remembered frame. The span stays valid until
  // the next call.
  Result Diff(const Scene& scene);
  // Grows the damage by the backdrop areas of effects that read what is
  // drawn behind them, until stable.
  std::vector<IRect> AddBackdrops(const Scene& scene, std::vector<IRect> damage) const;
  // Keeps `scene` as the previous frame.
  void Remember(const Scene& scene);
  // Forgets the previous frame: the next Diff answers "everything".
  void Invalidate() { valid_ = false; }
  // The per-op bounds of the last diffed scene.
  std::span<const IRect> Bounds() const { return cur_bounds_; }
  // Drops all memory (keeps Reach and Wide).
  void Release();

 private:
  struct AtlasMark {
    const Atlas* atlas = nullptr;
    uint64_t gen = 0, version = 0;
  };
  bool same(const Scene& s, size_t oldIndex, size_t newIndex) const;
  bool atlasReorganised(const Atlas* atlas, const AtlasMark& mark) const;

  bool valid_ = false;
  int64_t width_ = 0, height_ = 0;
  Color clear_;
  TextParams text_;
  std::vector<Op> ops_;
  std::vector<Glyph> glyphs_;
  std::vector<Stop> stops_;
  std::vector<EffectOp> effects_;
  std::vector<uint32_t> words_;
  std::vector<WideColors> wide_;
  std::vector<uint64_t> image_versions_;
  std::vector<IRect> prev_bounds_, cur_bounds_;
  AtlasMark mask_, color_;
  std::vector<IRect> damage_;
  const Scene* diffed_ = nullptr;  // the scene cur_bounds_ was computed for
};

}  // namespace weft::scene
