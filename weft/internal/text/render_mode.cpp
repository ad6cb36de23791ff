/*
 * Combines a window's font rendering settings with the system's and turns the resulting strings
 * into a RenderMode. MergeRendering fills each empty field of the window settings from the system
 * ones. ResolveRenderMode then matches the strings without regard to case. Any value it does not
 * recognise leaves the matching RenderMode field at its default.
 */
#include <cctype>

#include "weft/internal/text/engine.h"

namespace weft::text {

namespace {
// Lowers only the characters of a, so b must be written in lower case. Lengths must match: "RGB"
// equals "rgb", but "rgb " does not.
bool is(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}
}  // namespace

FontRendering MergeRendering(const FontRendering& window, const FontRendering& system) {
  FontRendering r = window;
  if (r.Antialias.empty()) r.Antialias = system.Antialias;
  if (r.PixelGeometry.empty()) r.PixelGeometry = system.PixelGeometry;
  if (r.Hinting.empty()) r.Hinting = system.Hinting;
  return r;
}

RenderMode ResolveRenderMode(const FontRendering& r) {
  RenderMode m;
  if (is(r.Antialias, "none")) {
    m.Antialias = Antialias::kNone;
  } else if (is(r.Antialias, "subpixel")) {
    // Sub-pixel coverage assumes horizontal stripes; vertical ones (and
    // geometries we do not know) get grey-scale coverage.
    if (r.PixelGeometry.empty() || is(r.PixelGeometry, "rgb")) {
      m.Antialias = Antialias::kSubpixel;
    } else if (is(r.PixelGeometry, "bgr")) {
      m.Antialias = Antialias::kSubpixel;
      m.BGR = true;
    }
  }
  if (is(r.Hinting, "none")) m.Hinting = Hinting::kNone;
  if (is(r.Hinting, "full")) m.Hinting = Hinting::kFull;
  return m;
}

}  // namespace weft::text
