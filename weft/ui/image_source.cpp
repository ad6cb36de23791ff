/*
 * Builds the picture types: NewBitmap premultiplies straight RGBA once, and newSVG stamps each
 * vector picture with an id from a process-wide counter.
 */
#include "weft/ui/image_source.h"

#include <atomic>

namespace weft::ui {

std::shared_ptr<Bitmap> NewBitmap(int width, int height, const uint8_t* rgba) {
  auto b = std::make_shared<Bitmap>();
  // An invalid size or missing pixels gives an empty 0 × 0 bitmap, never null.
  if (width <= 0 || height <= 0 || rgba == nullptr) return b;
  b->Width = width;
  b->Height = height;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  b->pixels.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = rgba + i * 4;
    uint8_t* d = b->pixels.data() + i * 4;
    unsigned a = s[3];
    // Rounds to nearest: colour 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + 127) / 255);
    d[3] = static_cast<uint8_t>(a);
  }
  return b;
}

std::shared_ptr<SVG> newSVG(float width, float height, std::shared_ptr<const svg::Doc> doc) {
  static std::atomic<uint64_t> next{1};
  auto s = std::make_shared<SVG>();
  // fetch_add is atomic, so pictures made on different threads still get distinct ids, starting at
  // 1.
  s->id = next.fetch_add(1);
  s->Width = width;
  s->Height = height;
  s->doc = std::move(doc);
  return s;
}

}  // namespace weft::ui
