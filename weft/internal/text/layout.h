// The result side of the text system: fonts, positioned glyphs, lines and the
// immutable Layout that LayoutFrom answers, with caret and selection geometry
// computed from cluster metrics (never from the engine's hit testing, so both
// engines place carets the same way).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/text/style.h"

namespace weft::text {

// A font instance (face, size and settings) made by the engine; it lives as
// long as the engine that made it.
struct Font {
  float Size = 0;
  float Ascent = 0, Descent = 0, LineGap = 0;
  float UnderlinePosition = 0, UnderlineThickness = 0;  // position: below the baseline
  float StrikePosition = 0, StrikeThickness = 0;        // position: above the baseline
  bool shaded = false;           // needs grey-scale rather than sub-pixel coverage
  bool thin = false;             // strokes thin enough to want thickening
  bool thickens = false;         // the engine thickens thin strokes itself
  bool color = false;            // has colour glyphs
  uint32_t id = 0;               // unique per engine instance; keys the glyph caches
  const void* handle = nullptr;  // the engine's native face
};

struct Glyph {
  const text::Font* Font = nullptr;
  uint32_t ID = 0;
  float Size = 0;
  float X = 0, Y = 0;  // origin: pen position on the baseline, layout coordinates
  float Advance = 0;
  int32_t Cluster = 0;  // first rune of its cluster
  int32_t Runes = 0;    // runes in the cluster (0 for glyphs the layout added, like "…")
  bool RTL = false;
  bool Object = false;  // an inline object box, not a glyph

  friend bool operator==(const Glyph&, const Glyph&) = default;
};

enum class Affinity : uint8_t { kDownstream, kUpstream };

struct CaretPosition {
  int32_t Index = 0;
  text::Affinity Affinity = text::Affinity::kDownstream;
  friend bool operator==(const CaretPosition&, const CaretPosition&) = default;
};

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A caret stop in visual order (mixed-direction lines only).
struct VisualStop {
  float X = 0;
  CaretPosition Pos;
};

struct Line {
  float X = 0, Y = 0;  // top-left of the line box
  float Width = 0, Height = 0;
  float Baseline = 0;  // absolute y of the baseline
  float Ascent = 0, Descent = 0;
  int32_t Start = 0, End = 0;  // runes shown on the line (no line break characters)
  bool RTL = false;
  std::vector<Glyph> Glyphs;  // visual order
  // Caret x for each rune boundary Start..End (End - Start + 1 values): the
  // leading edge of the cluster that starts there; at End the line's end.
  std::vector<float> Carets;
  // The trailing edge of the cluster that ends at each boundary; empty when
  // equal to Carets (single-direction lines).
  std::vector<float> Upstream;
  // Caret stops sorted by x; empty for single-direction lines.
  std::vector<VisualStop> Visual;
  float padding = 0;       // span paddings counted in Width
  bool softBreak = false;  // the line was wrapped (the next line continues the paragraph)
  bool paragraphEnd = false;
};

struct Layout {
  text::Params Params;
  std::u32string Runes;
  std::vector<Line> Lines;
  float Width = 0, Height = 0;
  bool Truncated = false;
  uint64_t Generation = 0;  // of the system when made; stale when it differs

  // Boundaries computed on demand (not cached: layouts are shared unlocked).
  std::vector<int32_t> Graphemes() const;
  std::vector<int32_t> Words() const;

  // The line showing `pos`; at a soft break the affinity picks the side.
  size_t LineOf(CaretPosition pos) const;
  // A zero-width rectangle at the caret, as tall as its line.
  Rect CaretAt(int32_t index, Affinity affinity) const;
  Rect Caret(CaretPosition pos) const { return CaretAt(pos.Index, pos.Affinity); }
  // The caret position nearest to a point.
  CaretPosition PositionAt(float x, float y) const;
  // Moves by one grapheme or word; `visual` moves left (-1) / right (+1) on
  // screen instead of backward / forward in the text.
  CaretPosition MoveCaret(CaretPosition pos, int direction, bool byWord, bool visual) const;
  // Rectangles covering the runes [start, end), one or more per line.
  std::vector<Rect> SelectionRanges(int32_t start, int32_t end) const;
  void AppendSelection(std::vector<Rect>& out, int32_t start, int32_t end) const;
};

struct FontFamily {
  std::string Name;
  bool Monospaced = false;
  bool Registered = false;  // registered by the application
};

// Where a glyph image lives in an atlas.
struct GlyphImage {
  bool OK = false;  // has pixels (blank glyphs are not OK)
  bool Colored = false;
  bool Subpixel = false;
  bool Thin = false;
  uint16_t X = 0, Y = 0, W = 0, H = 0;
  int16_t Left = 0, Top = 0;  // bitmap offset from the glyph origin (Top: rows above it)
  bool transient = false;
};

// Fills a line's caret tables from its glyph clusters (used by the layout and
// by engines that build lines themselves).
void ComputeCarets(Line& line, std::u32string_view runes);

}  // namespace weft::text
