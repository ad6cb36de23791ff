#include "weft/internal/svg/test_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

namespace weft::svg::testing {

Pixels Render(const Doc& doc, int w, int h, Color c) {
  Pixels p;
  p.w = w, p.h = h;
  p.pix.assign(static_cast<size_t>(w) * h * 4, 0);
  doc.Draw(p.View(), c);
  return p;
}

Pixels RenderText(const std::string& svg, int w, int h, Color c) {
  auto doc = Parse(svg);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  if (!doc) return Pixels{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
  return Render(*doc, w, h, c);
}

bool WritePng(const std::string& path, const Pixels& p) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, p.w, p.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(p.w) * 4);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* s = p.At(x, y);
      uint8_t* d = &row[static_cast<size_t>(x) * 4];
      uint32_t a = s[3];
      for (int k = 0; k < 3; ++k) d[k] = a ? static_cast<uint8_t>((s[k] * 255 + a / 2) / a) : 0;
      d[3] = static_cast<uint8_t>(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const std::string& path, Pixels* p) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  p->w = static_cast<int>(png_get_image_width(png, info));
  p->h = static_cast<int>(png_get_image_height(png, info));
  p->pix.assign(static_cast<size_t>(p->w) * p->h * 4, 0);
  for (int y = 0; y < p->h; ++y)
    png_read_row(png, &p->pix[static_cast<size_t>(y) * p->w * 4], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  // Back to premultiplied, as images are drawn.
  for (size_t i = 0; i < p->pix.size(); i += 4) {
    uint32_t a = p->pix[i + 3];
    for (int k = 0; k < 3; ++k)
      p->pix[i + k] = static_cast<uint8_t>((p->pix[i + k] * a + 127) / 255);
  }
  return true;
}

}  // namespace weft::svg::testing
