// Glyph images kept in the two atlases the scene's glyphs point into: the
// mask atlas (coverage, 1 byte per pixel) and the colour atlas (colour glyphs
// and sub-pixel coverage, 4 bytes per pixel). Single glyphs and whole runs
// (when the engine joins them) are cached alike, and so are the painter's
// path masks. When an atlas runs out of
// room during a frame, images go to its transient shelf (or are skipped) and
// the atlas is reorganised between frames by MakeRoom, which keeps what the
// last drawn frame used. Not locked; the System holds its mutex around every
// call.
#pragma once

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "weft/internal/scene/atlas.h"
#include "weft/internal/text/engine.h"

namespace weft::text {

class GlyphCache {
 public:
  GlyphCache();

  // The image of a glyph, rasterising and placing it on a miss. Blank glyphs
  // and glyphs that found no room are not OK.
  GlyphImage Get(engine& eng, const GlyphKey& key, uint64_t frame);
  // The same for a whole run drawn as one image (engines that join).
  GlyphImage GetRun(engine& eng, const RunKey& key, uint64_t frame);
  // A coverage mask (the painter's path masks) by its content key; `draw`
  // fills a w × h one-byte-per-pixel bitmap on a miss.
  GlyphImage GetMask(uint64_t key, int w, int h,
                     const std::function<void(uint8_t* pix, int stride)>& draw, uint64_t frame);
  void ForgetMask(uint64_t key) { masks_.erase(key); }

  // Drops the transient shelves and what was placed on them, and forgets
  // this frame's misses.
  void BeginFrame();
  // `frame` has begun: forgets use marks older than kRecentFrames frames.
  void EndFrame(uint64_t frame);
  bool Full() const { return mask_.full || color_.full; }
  bool MaskFull() const { return mask_.full; }
  // Reorganises each full atlas, keeping the images the last drawn frame
  // used (also when EndFrame has already begun the next one).
  void MakeRoom(uint64_t frame);
  // Glyphs drawn from a transient shelf since BeginFrame.
  int TransientUses() const { return transientUses_; }
  // Forgets every glyph (fonts changed); the atlases are reset.
  void Clear();
  size_t Entries() const { return map_.size() + runs_.size() + masks_.size(); }
  size_t RunEntries() const { return runs_.size(); }
  size_t MaskEntries() const { return masks_.size(); }
  // Frames that still have use marks, oldest first.
  std::vector<uint64_t> MarkedFrames() const;

  static constexpr uint64_t kRecentFrames = 7;

  scene::Atlas MaskAtlas{1, 256, 256};
  scene::Atlas ColorAtlas{4, 1, 1};

 private:
  struct keyHash {
    size_t operator()(const GlyphKey& k) const;
  };
  struct runHash {
    size_t operator()(const RunKey& k) const;
  };
  struct entry {
    GlyphImage img;
    uint64_t used = UINT64_MAX;  // frame of the last use
    uint64_t id = 0;
    bool missed = false;  // found no room this frame (not OK)
  };
  struct atlasState {
    bool full = false;
    int64_t wantArea = 0;
    int wantW = 0, wantH = 0;
    uint64_t reorganised = UINT64_MAX;  // frame of the last MakeRoom
  };
  // The entries used in one frame.
  struct marks {
    uint64_t frame = 0;
    std::vector<uint64_t> ids;
  };
  // Marks `e` used in `frame`.
  void touch(entry& e, uint64_t frame);
  // Places a rasterised bitmap (or records that it found no room).
  entry place(const GlyphBitmap& bm, bool thin, uint64_t frame);
  void dropMisses();
  void makeRoom(scene::Atlas& atlas, atlasState& st, bool color, uint64_t frame);

  std::unordered_map<GlyphKey, entry, keyHash> map_;
  std::unordered_map<RunKey, entry, runHash> runs_;
  std::unordered_map<uint64_t, entry> masks_;
  std::deque<marks> recent_;
  uint64_t nextId_ = 1;
  atlasState mask_, color_;
  int transientUses_ = 0;
};

}  // namespace weft::text
