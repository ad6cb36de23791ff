// Glyph images kept in the two atlases the scene's glyphs point into: the
// mask atlas (coverage, 1 byte per pixel) and the colour atlas (colour glyphs
// and sub-pixel coverage, 4 bytes per pixel). When an atlas runs out of room
// during a frame, glyphs go to its transient shelf (or are skipped) and the
// atlas is reorganised between frames by MakeRoom. Not locked; the System
// holds its mutex around every call.
#pragma once

#include <unordered_map>

#include "weft/internal/scene/atlas.h"
#include "weft/internal/text/engine.h"

namespace weft::text {

class GlyphCache {
 public:
  GlyphCache();

  // The image of a glyph, rasterising and placing it on a miss. Blank glyphs
  // and glyphs that found no room are not OK.
  GlyphImage Get(engine& eng, const GlyphKey& key, uint64_t frame);

  // Drops the transient shelves and what was placed on them.
  void BeginFrame();
  bool Full() const { return mask_.full || color_.full; }
  bool MaskFull() const { return mask_.full; }
  // Reorganises each full atlas, keeping the glyphs used in `frame`.
  void MakeRoom(uint64_t frame);
  // Glyphs drawn from a transient shelf since BeginFrame.
  int TransientUses() const { return transientUses_; }
  // Forgets every glyph (fonts changed); the atlases are reset.
  void Clear();
  size_t Entries() const { return map_.size(); }

  scene::Atlas MaskAtlas{1, 256, 256};
  scene::Atlas ColorAtlas{4, 1, 1};

 private:
  struct keyHash {
    size_t operator()(const GlyphKey& k) const;
  };
  struct entry {
    GlyphImage img;
    uint64_t used = 0;
  };
  struct atlasState {
    bool full = false;
    int64_t wantArea = 0;
    int wantW = 0, wantH = 0;
    uint64_t reorganised = UINT64_MAX;  // frame of the last MakeRoom
  };
  void makeRoom(scene::Atlas& atlas, atlasState& st, bool color, uint64_t frame);

  std::unordered_map<GlyphKey, entry, keyHash> map_;
  atlasState mask_, color_;
  int transientUses_ = 0;
};

}  // namespace weft::text
