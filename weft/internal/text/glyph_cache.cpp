#include "weft/internal/text/glyph_cache.h"

#include <algorithm>
#include <cstring>

namespace weft::text {

size_t GlyphCache::keyHash::operator()(const GlyphKey& k) const {
  uint32_t size;
  std::memcpy(&size, &k.Size, 4);
  uint64_t h = (uint64_t(k.Font ? k.Font->id : 0) << 32) ^ k.ID;
  h = h * 0x9E3779B97F4A7C15ull ^ (uint64_t(size) << 8 | k.SubpixelX << 2 | uint8_t(k.Mode));
  return static_cast<size_t>(h ^ (h >> 29));
}

GlyphCache::GlyphCache() {}

GlyphImage GlyphCache::Get(engine& eng, const GlyphKey& key, uint64_t frame) {
  auto it = map_.find(key);
  if (it != map_.end()) {
    it->second.used = frame;
    if (it->second.img.transient) ++transientUses_;
    return it->second.img;
  }
  GlyphBitmap bm = eng.glyph(key);
  GlyphImage img;
  if (bm.W <= 0 || bm.H <= 0 || bm.W > scene::Atlas::kMaxSide - 1 ||
      bm.H > scene::Atlas::kMaxSide - 1) {
    map_[key] = {img, frame};  // blank (or impossibly large): nothing to draw
    return img;
  }
  const bool color = bm.Colored || bm.Subpixel;
  scene::Atlas& atlas = color ? ColorAtlas : MaskAtlas;
  atlasState& st = color ? color_ : mask_;
  // An atlas that holds nothing yet grows until the first item fits.
  if (atlas.Shelves().empty()) {
    while ((atlas.W < bm.W + 1 || atlas.H < bm.H + 1) && atlas.Grow()) {
    }
  }
  scene::Atlas::Allocation a = atlas.alloc(false, bm.W, bm.H);
  if (!a.ok) {
    st.full = true;
    st.wantArea += int64_t(bm.W + 1) * (bm.H + 1);
    st.wantW = std::max(st.wantW, bm.W);
    st.wantH = std::max(st.wantH, bm.H);
    a = atlas.alloc(true, bm.W, bm.H);
    if (!a.ok) return img;  // skipped this frame; tried again after MakeRoom
    img.transient = true;
    ++transientUses_;
  }
  atlas.Put(a.x, a.y, bm.W, bm.H, bm.Pix.data(), bm.W * atlas.BPP);
  img.OK = true;
  img.Colored = bm.Colored;
  img.Subpixel = bm.Subpixel;
  img.Thin = key.Font && key.Font->thin;
  img.X = static_cast<uint16_t>(a.x);
  img.Y = static_cast<uint16_t>(a.y);
  img.W = static_cast<uint16_t>(bm.W);
  img.H = static_cast<uint16_t>(bm.H);
  img.Left = static_cast<int16_t>(bm.Left);
  img.Top = static_cast<int16_t>(bm.Top);
  map_[key] = {img, frame};
  return img;
}

void GlyphCache::BeginFrame() {
  std::erase_if(map_, [](const auto& kv) { return kv.second.img.transient; });
  MaskAtlas.ClearTransient();
  ColorAtlas.ClearTransient();
  transientUses_ = 0;
}

void GlyphCache::makeRoom(scene::Atlas& atlas, atlasState& st, bool color, uint64_t frame) {
  std::vector<const GlyphKey*> keys;
  std::vector<scene::IRect> live;
  int64_t needed = st.wantArea;
  for (auto it = map_.begin(); it != map_.end();) {
    const GlyphImage& img = it->second.img;
    bool here = img.OK && (img.Colored || img.Subpixel) == color;
    if (here && (img.transient || it->second.used != frame)) {
      it = map_.erase(it);
      continue;
    }
    if (here) {
      keys.push_back(&it->first);
      live.push_back({img.X, img.Y, img.X + img.W, img.Y + img.H});
      needed += int64_t(img.W + 1) * (img.H + 1);
    }
    ++it;
  }
  // A second reorganisation within one frame means the first did not leave
  // enough room: grow regardless.
  if (st.reorganised == frame) atlas.Grow();
  while ((int64_t(atlas.W) * atlas.H < 2 * needed || atlas.W < st.wantW + 1 ||
          atlas.H < st.wantH + 1) &&
         atlas.Grow()) {
  }
  scene::Atlas::RepackResult r = atlas.Repack(live);
  if (r.ok) {
    for (size_t i = 0; i < keys.size(); ++i) {
      GlyphImage& img = map_.find(*keys[i])->second.img;
      img.X = static_cast<uint16_t>(r.rects[i].X0);
      img.Y = static_cast<uint16_t>(r.rects[i].Y0);
    }
  } else {
    atlas.Reset();
    std::erase_if(map_, [&](const auto& kv) {
      return kv.second.img.OK && (kv.second.img.Colored || kv.second.img.Subpixel) == color;
    });
  }
  st.full = false;
  st.wantArea = 0;
  st.wantW = st.wantH = 0;
  st.reorganised = frame;
}

void GlyphCache::MakeRoom(uint64_t frame) {
  if (mask_.full) makeRoom(MaskAtlas, mask_, false, frame);
  if (color_.full) makeRoom(ColorAtlas, color_, true, frame);
}

void GlyphCache::Clear() {
  map_.clear();
  MaskAtlas.Reset();
  ColorAtlas.Reset();
  mask_ = color_ = atlasState{};
  transientUses_ = 0;
}

}  // namespace weft::text
