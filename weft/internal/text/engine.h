// The text engine: what the platform's text stack does for the text system
// (font matching and fallback, shaping, line breaking inside a width, glyph
// metrics and rasterisation). DirectWrite on Windows; the stub engine
// elsewhere and in tests. The system calls an engine only under its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/internal/scene/scene.h"
#include "weft/internal/text/layout.h"
#include "weft/internal/text/style.h"

namespace weft::text {

struct FontRequest {
  // Resolved families: the primary first, then the custom fallback chain.
  std::vector<std::string> Families;
  int Weight = 400;
  bool Italic = false;
  std::vector<Feature> Features;
  std::string Lang;
  float Size = 0;
  float LineHeight = 0;
  float LetterSpacing = 0;
  float TabSize = 0;
};

// A range of the text shaped with one font and settings.
struct TextRun {
  int32_t End = 0;  // rune index (relative to the shaped text) where the run ends
  const text::Font* Font = nullptr;
  float LetterSpacing = 0;
  float BaselineShift = 0;
  // An inline object: the run's runes become one box.
  bool Object = false;
  float ObjectWidth = 0, ObjectHeight = 0, ObjectDescent = 0;
};

struct ShapeRequest {
  std::u32string_view Runes;
  std::span<const TextRun> Runs;  // cover Runes in order
  bool RTL = false;               // paragraph direction
  bool NoWrap = false;
  float MaxWidth = 0;         // 0 = unlimited
  bool KeepSpaces = false;    // trailing spaces count in the width
  bool NoBreakWords = false;  // never break inside a word (overflow instead)
};

struct ShapedLine {
  int32_t Start = 0, End = 0;  // relative rune indices
  float Width = 0;             // advance width without hanging trailing spaces
  float Ascent = 0, Descent = 0, LineGap = 0;
  // Visual order; X is the pen position from the line's left edge, Y the
  // offset from the baseline (negative = up).
  std::vector<Glyph> Glyphs;
};

// Font-rendering settings as the platform reports them; an empty text means
// "the system's own" (the engine's systemRendering fills it in).
struct FontRendering {
  std::string Antialias;      // "none", "grayscale" or "subpixel"
  std::string PixelGeometry;  // "rgb" or "bgr" (vertical stripes: no sub-pixel coverage)
  std::string Hinting;        // "none", "slight", "medium" or "full"
  friend bool operator==(const FontRendering&, const FontRendering&) = default;
};

enum class Antialias : uint8_t { kGray, kSubpixel, kNone };
enum class Hinting : uint8_t { kDefault, kNone, kFull };

// How coverage is rasterised.
struct RenderMode {
  text::Antialias Antialias = Antialias::kGray;
  bool BGR = false;  // sub-pixel coverage for blue-green-red stripes
  text::Hinting Hinting = Hinting::kDefault;
  friend bool operator==(const RenderMode&, const RenderMode&) = default;
};

// The window's settings with its empty texts taken from the system's.
FontRendering MergeRendering(const FontRendering& window, const FontRendering& system);
// The mode the settings ask for (unknown texts: grey-scale, default hinting).
RenderMode ResolveRenderMode(const FontRendering& r);

struct GlyphKey {
  const text::Font* Font = nullptr;
  uint32_t ID = 0;
  float Size = 0;         // pixels
  uint8_t SubpixelX = 0;  // quarter pixels, 0..3
  RenderMode Mode;
  // Colour fonts only: the text colour (R, G, B) that layers drawn "in the
  // text colour" take; 0 for other fonts.
  uint32_t TextColor = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

// The glyphs of one run drawn as one image: offsets in pixels from the first
// glyph's origin, which sits at SubpixelX quarter pixels.
struct RunGlyph {
  uint32_t ID = 0;
  float DX = 0, DY = 0;
  friend bool operator==(const RunGlyph&, const RunGlyph&) = default;
};
struct RunKey {
  const text::Font* Font = nullptr;
  float Size = 0;
  uint8_t SubpixelX = 0;
  RenderMode Mode;
  std::vector<RunGlyph> Glyphs;
  friend bool operator==(const RunKey&, const RunKey&) = default;
};

struct GlyphBitmap {
  int W = 0, H = 0;
  int Left = 0, Top = 0;     // offset of the bitmap's top-left from the glyph origin (Top: up)
  bool Colored = false;      // premultiplied RGBA
  bool Subpixel = false;     // RGBA with three coverages
  std::vector<uint8_t> Pix;  // rows of W × (1 or 4) bytes
};

using TextParams = scene::TextParams;

class engine {
 public:
  virtual ~engine() = default;
  // A font for the request, or null when the engine cannot make fonts (it
  // failed to start); the font lives as long as the engine.
  virtual const Font* font(const FontRequest& req) = 0;
  virtual std::vector<ShapedLine> shape(const ShapeRequest& req) = 0;
  virtual GlyphBitmap glyph(const GlyphKey& key) = 0;
  virtual TextParams textParams() = 0;
  // Whether adjacent glyph images of one run may be merged into one image;
  // then glyphRun draws such runs (never called otherwise).
  virtual bool join() = 0;
  virtual GlyphBitmap glyphRun(const RunKey&) { return {}; }
  // The system's own font-rendering settings (what empty texts mean).
  virtual FontRendering systemRendering() { return {}; }
  // Registers an application font (the registered family name on success).
  virtual base::Result<std::string> registerFont(std::span<const uint8_t> data) = 0;
  virtual std::vector<FontFamily> appFamilies() = 0;
  virtual std::vector<FontFamily> systemFamilies() = 0;
  virtual void resetScratch() {}
  // Reads the installed fonts again (the system said they changed); true
  // when it did. Fonts made before stay valid as long as the engine.
  virtual bool refreshFonts() { return false; }
};

}  // namespace weft::text
