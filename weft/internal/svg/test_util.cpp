/*
 * Draws SVG into zeroed premultiplied RGBA buffers for tests and converts them to and from
 * straight-alpha PNG files.
 */
#include "weft/internal/svg/test_util.h"

#include <gtest/gtest.h>

#include <utility>

#include "weft/internal/raster/png_io.h"

namespace weft::svg::testing {

Pixels Render(const Doc& doc, int w, int h, Color c) {
  Pixels p;
  p.w = w, p.h = h;
  // Zeroed bytes start every pixel fully transparent.
  p.pix.assign(static_cast<size_t>(w) * h * 4, 0);
  doc.Draw(p.View(), c);
  return p;
}

Pixels RenderText(const std::string& svg, int w, int h, Color c) {
  auto doc = Parse(svg);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  // The failure is already recorded; a transparent image of the asked size lets callers keep
  // indexing it.
  if (!doc) return Pixels{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
  return Render(*doc, w, h, c);
}

bool WritePng(const std::string& path, const Pixels& p) {
  raster::PNGImage img{p.w, p.h, p.pix};
  // PNG keeps straight alpha, so the pixels are unpremultiplied before writing.
  raster::Unpremultiply(img.Pix);
  return raster::WritePNG(path, img).has_value();
}

bool ReadPng(const std::string& path, Pixels* p) {
  auto img = raster::ReadPNG(path);
  if (!img) return false;
  p->w = img->W;
  p->h = img->H;
  p->pix = std::move(img->Pix);
  raster::Premultiply(p->pix);  // as images are drawn
  return true;
}

}  // namespace weft::svg::testing
