/*
 * Converts target pixels from B, G, R, A to R, G, B, A byte order, and sizes the owned buffers.
 */
#include "weft/internal/raster/image.h"

#include <algorithm>

namespace weft::raster {

std::vector<uint8_t> Image::RGBA() const {
  std::vector<uint8_t> out(size_t(W) * H * 4);
  for (int y = 0; y < H; y++) {
    const uint8_t* s = Row(y);
    uint8_t* d = &out[size_t(y) * W * 4];
    for (int x = 0; x < W; x++, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return out;
}

void OwnedImage::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  pix.assign(size_t(w) * h * 4, 0);
  // Image's pointer comes from pix, so each Resize replaces it.
  image = Image{w, h, w * 4, pix.data()};
}

}  // namespace weft::raster
