// Pictures the painter draws: icons rasterised by the SVG engine at the size
// and colour they are shown (kept while used, forgotten after 31 frames
// without use), and the half-size copies of bitmaps drawn small (kept with
// the bitmap).
//
// UI thread only, except bitmapLevel, which takes the bitmap's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "weft/internal/scene/scene.h"
#include "weft/ui/image_source.h"

namespace weft::ui {

// Frames an icon picture is kept without being drawn.
inline constexpr uint64_t kPictureFrames = 31;

struct iconKey {
  uint64_t svg = 0;
  int w = 0, h = 0;    // the shown size in device pixels
  int rotation16 = 0;  // sixteenths of a degree
  uint32_t color = 0;  // R, G, B, A
  bool dark = false, stretch = false;
  friend bool operator==(const iconKey&, const iconKey&) = default;
};

class pictureCache {
 public:
  // The picture for `k` (bw × bh pixels), drawn by `draw` on a miss.
  std::shared_ptr<scene::Image> icon(const iconKey& k, int bw, int bh,
                                     const std::function<void(scene::Image&)>& draw);
  // Forgets pictures not drawn in the last kPictureFrames frames.
  void endFrame(uint64_t frame);
  size_t size() const { return map_.size(); }

 private:
  struct keyHash {
    size_t operator()(const iconKey& k) const;
  };
  struct entry {
    std::shared_ptr<scene::Image> img;
    uint64_t used = 0;
  };
  std::unordered_map<iconKey, entry, keyHash> map_;
  uint64_t frame_ = 0;
};

// Level `level` of the bitmap's picture: 0 the bitmap itself, each further
// level half the previous one ((W + 1) / 2 by (H + 1) / 2, at least 1) by
// averaging 2 × 2 blocks. Built on first use and kept with the bitmap; the
// answer may be a lower level when the picture cannot shrink further.
std::shared_ptr<scene::Image> bitmapLevel(const Bitmap& b, int level, int* got = nullptr);

}  // namespace weft::ui
