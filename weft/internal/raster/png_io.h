// PNG files for tests and debugging: any scene can be rendered and looked at.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/internal/raster/image.h"

namespace weft::raster {

// Straight (not premultiplied) RGBA pixels, rows top to bottom.
struct PNGImage {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
};

// Writes a target image (premultiplied B, G, R, A) as an RGBA PNG.
base::Status WritePNG(const std::string& path, const Image& image);
// Writes straight RGBA pixels.
base::Status WritePNG(const std::string& path, const PNGImage& image);
// Reads any PNG as straight RGBA.
base::Result<PNGImage> ReadPNG(const std::string& path);
// Decodes PNG bytes held in memory (pictures compiled into a program) as
// straight RGBA.
base::Result<PNGImage> DecodePNG(std::string_view data);

// Encodes straight RGBA pixels as the bytes of a PNG file.
base::Result<std::string> EncodePNG(const PNGImage& image);

// Converts a target image to straight RGBA.
PNGImage ToStraightRGBA(const Image& image);
// Premultiplied R, G, B, A bytes to straight ones and back, in place.
void Unpremultiply(std::span<uint8_t> rgba);
void Premultiply(std::span<uint8_t> rgba);

// How many channels of two same-sized images differ by more than
// `tolerance` (every channel when the sizes differ); `worst` receives the
// largest difference. For golden-image tests.
int CountDifferences(const PNGImage& a, const PNGImage& b, int tolerance, int* worst);

}  // namespace weft::raster
