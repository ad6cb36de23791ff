// Pictures elements show: decoded raster images and parsed vector documents.
// Both are made once (typically at program start) and reused every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace weft::svg {
struct Doc;
}
namespace weft::scene {
struct Image;
}

namespace weft::ui {

// A raster image kept as premultiplied RGBA.
struct Bitmap {
  int Width = 0, Height = 0;
  std::vector<uint8_t> pixels;  // premultiplied RGBA, stride Width * 4
  // The pictures the painter draws it with: the bitmap itself and its
  // half-size copies, made on first use (see bitmapLevel) under `mu`.
  mutable std::mutex mu;
  mutable std::vector<std::shared_ptr<scene::Image>> levels;
};

// Converts straight-alpha RGBA pixels (stride width * 4) once.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, const uint8_t* rgba);

enum class ColorScheme : uint8_t { Unspecified, Light, Dark };

// A vector picture: the parsed document, its natural size and a
// process-unique id.
struct SVG {
  uint64_t id = 0;
  float Width = 0, Height = 0;
  ColorScheme scheme = ColorScheme::Unspecified;
  std::shared_ptr<const svg::Doc> doc;
};

// A picture of the given natural size with a fresh id.
std::shared_ptr<SVG> newSVG(float width, float height, std::shared_ptr<const svg::Doc> doc = {});
// Parses SVG text; the document's width and height are the natural size
// (library weft_ui_svg).
base::Result<std::shared_ptr<SVG>> ParseSVG(std::string_view data);
// Like ParseSVG; a document that does not parse is a programming error.
std::shared_ptr<SVG> MustParseSVG(std::string_view data);

using ImageSource = std::variant<const Bitmap*, const SVG*>;

}  // namespace weft::ui
