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
      const int a = s[3];
      auto un = [a](int v) { return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a); };
      d[0] = uint8_t(un(s[2]));
      d[1] = uint8_t(un(s[1]));
      d[2] = uint8_t(un(s[0]));
      d[3] = uint8_t(a);
    }
  }
  return out;
}

base::Status WritePNG(const std::string& path, const Image& image) {
  return WritePNG(path, ToStraightRGBA(image));
}

base::Status WritePNG(const std::string& path, const PNGImage& image) {
  // A file opened with "wb" is written through libpng's simplified API,
  // which reports errors through the image record rather than longjmp.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(image.W);
  img.height = png_uint_32(image.H);
  img.format = PNG_FORMAT_RGBA;
  if (image.Pix.size() < size_t(image.W) * image.H * 4)
    return base::Fail("weft: png: pixel buffer too small for " + path);
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return base::Fail(base::Error::Errno(errno, "weft: png: create " + path));
  if (!png_image_write_to_stdio(&img, f.get(), 0, image.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: write " + path + ": " + msg);
  }
  if (std::fflush(f.get()) != 0)
    return base::Fail(base::Error::Errno(errno, "weft: png: write " + path));
  return {};
}

int CountDifferences(const PNGImage& a, const PNGImage& b, int tolerance, int* worst) {
  if (worst != nullptr) *worst = 0;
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
