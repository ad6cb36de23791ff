// The rasteriser's target: 32-bit premultiplied pixels in the byte order
// blue, green, red, alpha (what Windows DIBs and most compositors take), rows
// top to bottom, Stride = 4 × W.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace weft::raster {

// Pixel memory taken straight from the operating system (large, page-aligned
// and zero-filled on first touch), kept while the target only shrinks.
class PixelMemory {
 public:
  PixelMemory() = default;
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  ~PixelMemory() { Free(); }

  // Ensures at least `bytes` bytes; false when the system refuses.
  bool Reserve(size_t bytes);
  void Free();
  uint8_t* Data() const { return data_; }
  size_t Capacity() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct Image {
  int W = 0, H = 0, Stride = 0;
  uint8_t* Pix = nullptr;  // W × H pixels, 4 bytes each (B, G, R, A)

  uint8_t* Row(int y) const { return Pix + size_t(y) * Stride; }
  uint8_t* At(int x, int y) const { return Row(y) + size_t(x) * 4; }
  // A copy in R, G, B, A byte order (still premultiplied).
  std::vector<uint8_t> RGBA() const;
};

// An Image that owns its pixels (tests, canvases, one-shot renders).
struct OwnedImage {
  std::vector<uint8_t> pix;
  Image image;
  OwnedImage() = default;
  OwnedImage(int w, int h) { Resize(w, h); }
  void Resize(int w, int h);
};

}  // namespace weft::raster
