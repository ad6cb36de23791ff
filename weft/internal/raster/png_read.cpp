// Reading PNG files and bytes. Apart from writing so that a program that only
// decodes pictures links only libpng's reader.
#include "weft/internal/raster/png_io.h"

#include <png.h>

#include <functional>
#include <string>

namespace weft::raster {

namespace {

// Reads the image `begin` opened (true) as straight RGBA; `what` names the
// source in errors.
base::Result<PNGImage> readPNG(const std::function<bool(png_image&)>& begin,
                               const std::string& what) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!begin(img)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: read " + what + ": " + msg);
  }
  img.format = PNG_FORMAT_RGBA;
  PNGImage out;
  out.W = int(img.width);
  out.H = int(img.height);
  out.Pix.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Fail("weft: png: decode " + what + ": " + msg);
  }
  return out;
}

}  // namespace

base::Result<PNGImage> ReadPNG(const std::string& path) {
  return readPNG([&](png_image& img) { return png_image_begin_read_from_file(&img, path.c_str()); },
                 path);
}

base::Result<PNGImage> DecodePNG(std::string_view data) {
  return readPNG(
      [&](png_image& img) {
        return png_image_begin_read_from_memory(&img, data.data(), data.size());
      },
      "PNG bytes");
}

}  // namespace weft::raster
