/*
 * Caches glyph, run and mask images in two atlases, each kind in its own hash map, and places a
 * bitmap on a miss through place. When an atlas is full, place falls back to its transient shelf
 * and records how much room was wanted. touch writes per-frame use lists into recent_; EndFrame
 * ages them out, and makeRoom reads the newest list to decide which images survive. BeginFrame
 * discards transient and missed entries before each frame, and MakeRoom between frames repacks or
 * resets each full atlas.
 */
#include "weft/internal/text/glyph_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace weft::text {

namespace {
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
// The float's bit pattern, so sizes and offsets hash exactly (0.0f and -0.0f hash differently).
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
// Antialias takes the low bits, BGR bit 2 and Hinting bit 3 upward.
uint64_t modeBits(const RenderMode& m) {
  return uint64_t(m.Antialias) | uint64_t(m.BGR) << 2 | uint64_t(m.Hinting) << 3;
}
// Mirrors place's choice: colour and sub-pixel images live in ColorAtlas.
bool inColorAtlas(const GlyphImage& img) { return img.Colored || img.Subpixel; }
}  // namespace

// Font id in the high 32 bits xor the glyph ID, then size with SubpixelX in the low 8 bits, then
// mode and text colour; a null font hashes as id 0.
size_t GlyphCache::keyHash::operator()(const GlyphKey& k) const {
  uint64_t h = (uint64_t(k.Font ? k.Font->id : 0) << 32) ^ k.ID;
  h = mix(h, uint64_t(bits(k.Size)) << 8 | k.SubpixelX);
  h = mix(h, modeBits(k.Mode) << 32 | k.TextColor);
  return static_cast<size_t>(h);
}

// Mixes every glyph's ID and offsets, so the same glyphs at different spacing hash apart; no text
// colour is mixed here.
size_t GlyphCache::runHash::operator()(const RunKey& k) const {
  uint64_t h = k.Font ? k.Font->id : 0;
  h = mix(h, uint64_t(bits(k.Size)) << 8 | k.SubpixelX);
  h = mix(h, modeBits(k.Mode));
  for (const RunGlyph& g : k.Glyphs) {
    h = mix(h, g.ID);
    h = mix(h, uint64_t(bits(g.DX)) << 32 | bits(g.DY));
  }
  return static_cast<size_t>(h);
}

GlyphCache::GlyphCache() {}

// A repeat use in the same frame adds nothing, so each id appears at most once per frame's list; a
// new frame opens a new marks entry.
void GlyphCache::touch(entry& e, uint64_t frame) {
  if (e.used == frame && !recent_.empty() && recent_.back().frame == frame) return;
  e.used = frame;
  if (recent_.empty() || recent_.back().frame != frame) recent_.push_back({frame, {}});
  recent_.back().ids.push_back(e.id);
}

// Every entry gets an id and a use mark, even when blank or missed. Each item needs one pixel of
// margin (the +1 below), so a side may be at most kMaxSide - 1.
GlyphCache::entry GlyphCache::place(const GlyphBitmap& bm, bool thin, uint64_t frame) {
  entry e;
  e.id = nextId_++;
  touch(e, frame);
  GlyphImage& img = e.img;
  if (bm.W <= 0 || bm.H <= 0 || bm.W > scene::Atlas::kMaxSide - 1 ||
      bm.H > scene::Atlas::kMaxSide - 1) {
    return e;  // blank (or impossibly large): nothing to draw
  }
  const bool color = bm.Colored || bm.Subpixel;
  scene::Atlas& atlas = color ? ColorAtlas : MaskAtlas;
  atlasState& st = color ? color_ : mask_;
  // An atlas that holds nothing yet grows until the first item fits.
  if (atlas.Shelves().empty()) {
    // ColorAtlas starts at 1 × 1; this grows it until the first bitmap plus margin fits or Grow
    // fails.
    while ((atlas.W < bm.W + 1 || atlas.H < bm.H + 1) && atlas.Grow()) {
    }
  }
  scene::Atlas::Allocation a = atlas.alloc(false, bm.W, bm.H);
  if (!a.ok) {
    // The recorded demand (area with margin, widest and tallest) sizes the atlas in the next
    // makeRoom.
    st.full = true;
    st.wantArea += int64_t(bm.W + 1) * (bm.H + 1);
    st.wantW = std::max(st.wantW, bm.W);
    st.wantH = std::max(st.wantH, bm.H);
    a = atlas.alloc(true, bm.W, bm.H);
    if (!a.ok) {
      e.missed = true;  // tried again after MakeRoom or in the next frame
      return e;
    }
    img.transient = true;
    ++transientUses_;
  }
  // Source rows are tightly packed, bm.W pixels each.
  atlas.Put(a.x, a.y, bm.W, bm.H, bm.Pix.data(), bm.W * atlas.BPP);
  img.OK = true;
  img.Colored = bm.Colored;
  img.Subpixel = bm.Subpixel;
  img.Thin = thin;
  img.X = static_cast<uint16_t>(a.x);
  img.Y = static_cast<uint16_t>(a.y);
  img.W = static_cast<uint16_t>(bm.W);
  img.H = static_cast<uint16_t>(bm.H);
  img.Left = static_cast<int16_t>(bm.Left);
  img.Top = static_cast<int16_t>(bm.Top);
  return e;
}

GlyphImage GlyphCache::Get(engine& eng, const GlyphKey& key, uint64_t frame) {
  auto it = map_.find(key);
  if (it != map_.end()) {
    touch(it->second, frame);
    if (it->second.img.transient) ++transientUses_;
    return it->second.img;
  }
  // Stored even when not OK: a blank glyph is never rasterised again, and a missed one only once
  // until BeginFrame or MakeRoom drops it.
  entry e = place(eng.glyph(key), key.Font && key.Font->thin, frame);
  // Images that found no room are remembered as misses until room is made,
  // so that a frame rasterises each of them once.
  map_.emplace(key, e);
  return e.img;
}

GlyphImage GlyphCache::GetRun(engine& eng, const RunKey& key, uint64_t frame) {
  auto it = runs_.find(key);
  if (it != runs_.end()) {
    touch(it->second, frame);
    if (it->second.img.transient) ++transientUses_;
    return it->second.img;
  }
  entry e = place(eng.glyphRun(key), key.Font && key.Font->thin, frame);
  runs_.emplace(key, e);
  return e.img;
}

GlyphImage GlyphCache::GetMask(uint64_t key, int w, int h,
                               const std::function<void(uint8_t* pix, int stride)>& draw,
                               uint64_t frame) {
  auto it = masks_.find(key);
  if (it != masks_.end()) {
    touch(it->second, frame);
    if (it->second.img.transient) ++transientUses_;
    return it->second.img;
  }
  GlyphBitmap bm;
  // Out-of-range sizes skip draw and leave an empty bitmap, which place answers as not OK.
  if (w > 0 && h > 0 && w < scene::Atlas::kMaxSide && h < scene::Atlas::kMaxSide) {
    bm.W = w;
    bm.H = h;
    bm.Pix.assign(size_t(w) * h, 0);
    draw(bm.Pix.data(), w);
  }
  entry e = place(bm, false, frame);
  masks_.emplace(key, e);
  return e.img;
}

void GlyphCache::BeginFrame() {
  // Entries go before ClearTransient so none points into a cleared shelf; misses go too so they
  // are retried.
  auto transient = [](const auto& kv) { return kv.second.img.transient || kv.second.missed; };
  std::erase_if(map_, transient);
  std::erase_if(runs_, transient);
  std::erase_if(masks_, transient);
  MaskAtlas.ClearTransient();
  ColorAtlas.ClearTransient();
  transientUses_ = 0;
}

void GlyphCache::EndFrame(uint64_t frame) {
  while (!recent_.empty() && recent_.front().frame + kRecentFrames < frame) recent_.pop_front();
}

std::vector<uint64_t> GlyphCache::MarkedFrames() const {
  std::vector<uint64_t> out;
  for (const marks& m : recent_) out.push_back(m.frame);
  return out;
}

void GlyphCache::dropMisses() {
  auto missed = [](const auto& kv) { return kv.second.missed; };
  std::erase_if(map_, missed);
  std::erase_if(runs_, missed);
  std::erase_if(masks_, missed);
}

void GlyphCache::makeRoom(scene::Atlas& atlas, atlasState& st, bool color, uint64_t frame) {
  // What the last drawn frame used stays.
  std::unordered_set<uint64_t> keep;
  // touch opens a marks entry only on use, so after EndFrame with no draws the newest list is
  // still the last drawn frame.
  if (!recent_.empty()) keep.insert(recent_.back().ids.begin(), recent_.back().ids.end());
  std::vector<GlyphImage*> kept;
  std::vector<scene::IRect> live;
  int64_t needed = st.wantArea;
  auto sweep = [&](auto& m) {
    for (auto it = m.begin(); it != m.end();) {
      GlyphImage& img = it->second.img;
      bool here = img.OK && inColorAtlas(img) == color;
      // Images in this atlas that are transient or unused by that frame are erased; blank entries
      // and the other atlas's images stay.
      if (here && (img.transient || !keep.contains(it->second.id))) {
        it = m.erase(it);
        continue;
      }
      if (here) {
        kept.push_back(&img);
        live.push_back({img.X, img.Y, img.X + img.W, img.Y + img.H});
        needed += int64_t(img.W + 1) * (img.H + 1);
      }
      ++it;
    }
  };
  sweep(map_);
  sweep(runs_);
  sweep(masks_);
  // A second reorganisation within one frame means the first did not leave
  // enough room: grow regardless.
  if (st.reorganised == frame) atlas.Grow();
  // Grows until the area is twice the kept plus wanted area and each side clears the largest
  // wanted side by one pixel.
  while ((int64_t(atlas.W) * atlas.H < 2 * needed || atlas.W < st.wantW + 1 ||
          atlas.H < st.wantH + 1) &&
         atlas.Grow()) {
  }
  scene::Atlas::RepackResult r = atlas.Repack(live);
  if (r.ok) {
    // Repack answers rects in the order of live, which matches kept; the pointers stay valid
    // because erasing from an unordered_map leaves other elements in place.
    for (size_t i = 0; i < kept.size(); ++i) {
      kept[i]->X = static_cast<uint16_t>(r.rects[i].X0);
      kept[i]->Y = static_cast<uint16_t>(r.rects[i].Y0);
    }
  } else {
    // When the kept images cannot be repacked, every entry stored in this atlas is forgotten with
    // it.
    atlas.Reset();
    auto stored = [&](const auto& kv) {
      return kv.second.img.OK && inColorAtlas(kv.second.img) == color;
    };
    std::erase_if(map_, stored);
    std::erase_if(runs_, stored);
    std::erase_if(masks_, stored);
  }
  st.full = false;
  st.wantArea = 0;
  st.wantW = st.wantH = 0;
  st.reorganised = frame;
}

void GlyphCache::MakeRoom(uint64_t frame) {
  // The frame may be painted again after this: what missed is tried again.
  if (mask_.full || color_.full) dropMisses();
  if (mask_.full) makeRoom(MaskAtlas, mask_, false, frame);
  if (color_.full) makeRoom(ColorAtlas, color_, true, frame);
}

void GlyphCache::Clear() {
  map_.clear();
  runs_.clear();
  masks_.clear();
  recent_.clear();
  MaskAtlas.Reset();
  ColorAtlas.Reset();
  // nextId_ is not reset, so ids keep rising across clears.
  mask_ = color_ = atlasState{};
  transientUses_ = 0;
}

}  // namespace weft::text
