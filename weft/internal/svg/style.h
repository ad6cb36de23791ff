// Computed style: the properties of one element after the cascade, with
// inheritance from its parent as in CSS.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/svg/stroke.h"
#include "weft/internal/svg/values.h"

namespace weft::svg {

// A paint as declared: resolved to gradients and colours by the compiler.
struct PaintSpec {
  enum Kind : uint8_t { kNone, kColor, kUrl, kContextFill, kContextStroke } kind = kNone;
  Rgba color;
  bool current = false;  // "currentColor"
  std::string url;       // element id of a url() reference
  bool has_fallback = false;
  Rgba fallback;
  bool fallback_current = false;
  bool fallback_none = false;

  static PaintSpec Color(Rgba c) {
    PaintSpec p;
    p.kind = kColor;
    p.color = c;
    return p;
  }
};

struct Style {
  // Inherited properties.
  PaintSpec fill = PaintSpec::Color({0, 0, 0, 1});
  PaintSpec stroke;
  float fill_opacity = 1, stroke_opacity = 1;
  bool fill_even_odd = false, clip_even_odd = false;
  Length stroke_width{1, false};
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  double miter = 4;
  std::vector<Length> dashes;
  Length dash_offset;
  Rgba color{0, 0, 0, 1};
  bool color_current = true;  // no colour declared: the colour given when drawing
  bool visible = true;
  uint8_t paint_order[3] = {0, 1, 2};  // 0 fill, 1 stroke, 2 markers
  std::string marker_start, marker_mid, marker_end;
  std::string font_family = "sans-serif";
  double font_size = 16;
  int font_weight = 400;
  bool italic = false;
  double letter_spacing = 0;
  uint8_t text_anchor = 0;
  uint8_t dominant_baseline = 0;
  bool preserve_space = false;  // white-space keeps blanks
  std::shared_ptr<const std::map<std::string, std::string, std::less<>>> custom;

  // Properties that are not inherited.
  float opacity = 1;
  bool display = true;
  std::string clip_path, mask;
  bool mask_alpha = false;
  Rgba stop_color{0, 0, 0, 1};
  bool stop_current = false;
  float stop_opacity = 1;
  bool overflow_visible = false;
  uint8_t alignment_baseline = 0;
};

// One property declaration as seen by the cascade.
struct Specified {
  std::string name;
  std::string value;
};

// True for property names the engine understands (presentation attributes).
bool IsPresentationAttribute(std::string_view name);
// True for properties listed as unsupported (reported, then ignored).
bool IsUnsupportedProperty(std::string_view name);

// Computes the style of an element from its parent's and its cascaded
// declarations (in increasing priority order).
Style ComputeStyle(const Style& parent, const std::vector<Specified>& decls);

// The `url(#id)` reference inside a property value, or empty.
std::string UrlReference(std::string_view value);

}  // namespace weft::svg
