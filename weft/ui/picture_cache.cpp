/*
 * Keeps icon pictures keyed by everything that changes their pixels, drawing each one once on a
 * miss and dropping it after kPictureFrames frames without use. It also builds halved copies of
 * bitmaps on demand under the bitmap's lock. endFrame supplies the frame number that icon stamps
 * on each entry it hands out, so it has to be called once per frame.
 */
#include "weft/ui/picture_cache.h"

#include <algorithm>
#include <mutex>

namespace weft::ui {

size_t pictureCache::keyHash::operator()(const iconKey& k) const {
  // Each field is folded in by xor, multiply and shift, so a change in any one of them spreads
  // over the whole hash.
  uint64_t h = k.svg * 0x9E3779B97F4A7C15ull;
  for (uint64_t v :
       {uint64_t(uint32_t(k.w)), uint64_t(uint32_t(k.h)), uint64_t(uint32_t(k.rotation16)),
        uint64_t(k.color), uint64_t(k.dark) << 1 | uint64_t(k.stretch)}) {
    h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return static_cast<size_t>(h);
}

std::shared_ptr<scene::Image> pictureCache::icon(const iconKey& k, int bw, int bh,
                                                 const std::function<void(scene::Image&)>& draw) {
  // operator[] inserts an empty entry on a miss, so a null img is what marks a picture still to be
  // drawn.
  entry& e = map_[k];
  e.used = frame_;
  if (!e.img) {
    auto img = std::make_shared<scene::Image>();
    img->id = scene::NextImageID();
    img->version = 1;
    img->W = bw;
    img->H = bh;
    img->Pix.assign(size_t(bw) * bh * 4, 0);
    draw(*img);
    e.img = std::move(img);
  }
  return e.img;
}

void pictureCache::endFrame(uint64_t frame) {
  frame_ = frame;
  // An entry survives while used + 31 ≥ frame: one used at frame 10 is still kept at frame 41 and
  // erased at frame 42.
  std::erase_if(map_, [&](const auto& kv) { return kv.second.used + kPictureFrames < frame; });
}

namespace {

std::shared_ptr<scene::Image> halve(const scene::Image& src) {
  auto out = std::make_shared<scene::Image>();
  out->id = scene::NextImageID();
  out->version = 1;
  // Odd sizes round up, so 5 pixels halve to 3, and the clamps below repeat the edge pixel for the
  // last column or row.
  out->W = std::max((src.W + 1) / 2, 1);
  out->H = std::max((src.H + 1) / 2, 1);
  out->Pix.resize(size_t(out->W) * out->H * 4);
  for (int y = 0; y < out->H; ++y) {
    const int y0 = std::min(2 * y, src.H - 1), y1 = std::min(2 * y + 1, src.H - 1);
    for (int x = 0; x < out->W; ++x) {
      const int x0 = std::min(2 * x, src.W - 1), x1 = std::min(2 * x + 1, src.W - 1);
      const uint8_t* a = &src.Pix[(size_t(y0) * src.W + x0) * 4];
      const uint8_t* b = &src.Pix[(size_t(y0) * src.W + x1) * 4];
      const uint8_t* c = &src.Pix[(size_t(y1) * src.W + x0) * 4];
      const uint8_t* d = &src.Pix[(size_t(y1) * src.W + x1) * 4];
      uint8_t* o = &out->Pix[(size_t(y) * out->W + x) * 4];
      // Adding 2 before dividing by 4 rounds the average to the nearest value instead of down.
      for (int ch = 0; ch < 4; ++ch) o[ch] = uint8_t((a[ch] + b[ch] + c[ch] + d[ch] + 2) / 4);
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<scene::Image> bitmapLevel(const Bitmap& b, int level, int* got) {
  std::lock_guard lock(b.mu);
  if (b.levels.empty()) {
    b.levels.push_back(scene::NewImage(b.Width, b.Height, b.pixels, b.Width * 4));
  }
  while (int(b.levels.size()) <= level) {
    const scene::Image& last = *b.levels.back();
    // A 1 × 1 level cannot shrink further, so a deeper level asks for more than exists and `at`
    // falls back to the last one.
    if (last.W <= 1 && last.H <= 1) break;
    b.levels.push_back(halve(last));
  }
  const int at = std::min(level, int(b.levels.size()) - 1);
  if (got != nullptr) *got = at;
  return b.levels[size_t(at)];
}

}  // namespace weft::ui
