/*
 * Bridges target images and PNG files through libpng's simplified API. ToStraightRGBA swaps the
 * byte order and unpremultiplies; the writers and EncodePNG check the buffer size and then encode,
 * returning libpng's message on failure. CountDifferences compares two images channel by channel
 * for golden tests.
 */
#include "weft/internal/raster/png_io.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace weft::raster {
namespace {

struct FileCloser {
  // Lets every early return in WritePNG close the file.
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

PNGImage ToStraightRGBA(const Image& image) {
  PNGImage out;
  out.W = image.W;
  out.H = image.H;
  out.Pix.resize(size_t(image.W) * image.H * 4);
  for (int y = 0; y < image.H; y++) {
    const uint8_t* s = image.Row(y);
    uint8_t* d = &out.Pix[size_t(y) * image.W * 4];
    for (int x = 0; x < image.W; x++, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  // Unpremultiplying after the swap matters because it reads alpha from the fourth byte of each
  // RGBA pixel.
  Unpremultiply(out.Pix);
  return out;
}

void Unpremultiply(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    for (size_t k = 0; k < 3; k++) {
      // Rounds to nearest: premultiplied 64 at alpha 128 gives (16320 + 64) / 128 = 128. Zero
      // alpha yields black, and the min caps channels that exceed alpha.
      rgba[i + k] = a == 0 ? 0 : uint8_t(std::min(255, (rgba[i + k] * 255 + a / 2) / a));
    }
  }
}

void Premultiply(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    // E.g. 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    for (size_t k = 0; k < 3; k++) rgba[i + k] = uint8_t((rgba[i + k] * a + 127) / 255);
  }
}

base::Status WritePNG(const std::string& path, const Image& image) {
  return WritePNG(path, ToStraightRGBA(image));
}

namespace {

// libpng's simplified API reports errors through the image record rather
// than longjmp.
png_image describe(const PNGImage& image) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(image.W);
  img.height = png_uint_32(image.H);
  img.format = PNG_FORMAT_RGBA;
  return img;
}

bool fits(const PNGImage& image) {
  // Rejects empty images and buffers shorter than W × H × 4.
  return image.W > 0 && image.H > 0 && image.Pix.size() >= size_t(image.W) * image.H * 4;
}

}  // namespace

base::Status WritePNG(const std::string& path, const PNGImage& image) {
  if (!fits(image)) return base::Fail("weft: png: pixel buffer too small for " + path);
  png_image img = describe(image);
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return base::Fail(base::Error::Errno(errno, "weft: png: create " + path));
  // A row stride of 0 lets libpng derive each row's length from the width and format.
  if (!png_image_write_to_stdio(&img, f.get(), 0, image.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: write " + path + ": " + msg);
  }
  // Flushing reports stdio write errors that are still buffered; the fclose in FileCloser ignores
  // its result.
  if (std::fflush(f.get()) != 0)
    return base::Fail(base::Error::Errno(errno, "weft: png: write " + path));
  return {};
}

base::Result<std::string> EncodePNG(const PNGImage& image) {
  if (!fits(image)) return base::Fail("weft: png: pixel buffer too small");
  png_image img = describe(image);
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: encode: " + msg);
  }
  // Filled by the second call, then cut to the size it reports.
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: encode: " + msg);
  }
  out.resize(size);
  return out;
}

int CountDifferences(const PNGImage& a, const PNGImage& b, int tolerance, int* worst) {
  if (worst != nullptr) *worst = 0;
  // Mismatched sizes count every channel of the larger buffer and report the worst difference as
  // 255.
  if (a.W != b.W || a.H != b.H || a.Pix.size() != b.Pix.size()) {
    if (worst != nullptr) *worst = 255;
    return int(std::max(a.Pix.size(), b.Pix.size()));
  }
  int bad = 0;
  for (size_t i = 0; i < a.Pix.size(); i++) {
    const int d = std::abs(int(a.Pix[i]) - int(b.Pix[i]));
    if (worst != nullptr) *worst = std::max(*worst, d);
    if (d > tolerance) bad++;
  }
  return bad;
}

}  // namespace weft::raster
