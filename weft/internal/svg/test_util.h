// Helpers shared by the SVG engine's tests: drawing into owned images and
// reading/writing PNG files for golden comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weft/internal/svg/doc.h"

namespace weft::svg::testing {

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;  // premultiplied RGBA
  Image View() { return {pix.data(), w, h, static_cast<ptrdiff_t>(w) * 4}; }
  const uint8_t* At(int x, int y) const { return &pix[(static_cast<size_t>(y) * w + x) * 4]; }
  uint8_t Alpha(int x, int y) const { return At(x, y)[3]; }
};

Pixels Render(const Doc& doc, int w, int h, Color c = {0, 0, 0, 255});
// Parses (failing the test on error) and renders.
Pixels RenderText(const std::string& svg, int w, int h, Color c = {0, 0, 0, 255});

// PNG files hold straight (unpremultiplied) RGBA.
bool WritePng(const std::string& path, const Pixels& p);
bool ReadPng(const std::string& path, Pixels* p);

}  // namespace weft::svg::testing
