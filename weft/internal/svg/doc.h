// SVG documents: parsed and compiled once, drawn at any size.
//
//   auto doc = weft::svg::Parse(text);          // base::Result<Doc>
//   doc->Draw(image, {255, 255, 255, 255});     // fitted into the whole image
//
// A Doc is immutable after parsing and may be drawn from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/internal/scene/scene.h"
#include "weft/internal/svg/fonts.h"
#include "weft/internal/svg/model.h"

namespace weft::svg {

// The current colour of a drawing: the scene's straight-alpha 8-bit colour.
using Color = scene::Color;

// A premultiplied RGBA image the document is drawn onto (source-over).
struct Image {
  uint8_t* pix = nullptr;
  int width = 0, height = 0;
  ptrdiff_t stride = 0;  // bytes per row
};

struct Doc {
  std::shared_ptr<const Node> root;
  std::shared_ptr<const Node> dark;  // tree for dark colour schemes, when the sheet has one
  ViewBox view;
  AspectRatio par;
  double w = 0, h = 0;                   // intrinsic size
  bool current = false;                  // some paint uses the current colour
  std::vector<std::string> unsupported;  // sorted, unique

  // Draws the document fitted into the whole image.
  void Draw(const Image& image, Color current_color, bool ignore_aspect = false,
            bool use_dark = false, Fonts* fonts = nullptr) const;
  // Draws the document as if into a `width` × `height` box centred in the
  // image, rotated by `degrees` (clockwise) about the image centre.
  void DrawRotated(const Image& image, double width, double height, double degrees,
                   Color current_color, bool ignore_aspect = false, bool use_dark = false,
                   Fonts* fonts = nullptr) const;
  // Draws with an explicit user-space → image transform.
  void DrawTransformed(const Image& image, const Matrix& m, Color current_color,
                       bool use_dark = false, Fonts* fonts = nullptr) const;
};

// Full parse: XML, style sheets, `style` attributes, presentation attributes,
// cascade and compile (a second time for dark when the sheet depends on it).
base::Result<Doc> Parse(std::string_view src);
// Presentation and `style` attributes only: no style sheets, text or markers.
base::Result<Doc> ParseBasic(std::string_view src);

// The number of elements compiled at most; more fail the parse.
constexpr size_t kMaxElements = 131072;

}  // namespace weft::svg
