// The narrow view of the text system that layout needs: lay a text out with
// given parameters and report its size and line metrics. The platform text
// system is adapted to this interface; tests use FixedBoxMeasurer
// (weft/testing/fixed_box_measurer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace weft::ui {

// The size text without one is measured at, in logical pixels.
inline constexpr float kDefaultFontSize = 14;

// The layout-relevant part of a text style.
struct TextStyle {
  std::string_view Family;  // comma-separated family list
  float Size = kDefaultFontSize;
  int Weight = 400;
  bool Italic = false;
  float LineHeight = 0;  // multiple of Size; 0 = the font's own
  float LetterSpacing = 0;
  std::string_view Lang;
  float TabSize = 0;
};

// A style override for the code points from the previous span's End (or 0)
// up to End; empty and zero fields inherit the base style.
struct TextSpan {
  int32_t End = 0;
  std::string_view Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
};

enum class TextAlign : uint8_t { Start = 0, Center = 1, End = 2, Justify = 3 };

struct TextParams {
  std::string_view Text;
  TextStyle Style;
  float Width = 0;   // wrapping width; 0 = unlimited
  int MaxLines = 0;  // 0 = unlimited
  bool NoWrap = false;
  bool NoBreakWords = false;  // min-content: break only between words
  bool Ellipsis = false;
  bool RTL = false;
  TextAlign Align = TextAlign::Start;
  std::span<const TextSpan> Spans;  // inline runs of other styles
};

// What layout needs of a laid-out text: its size and the metrics of its
// first line. The lines and glyphs themselves stay with the text system
// (Native), so keeping a layout costs no allocation of its own.
struct TextLayout {
  float Width = 0, Height = 0;
  int Lines = 0;
  float FirstHeight = 0;    // height of the first line
  float FirstBaseline = 0;  // baseline of the first line, from the text's top
  bool Truncated = false;
  // The text system's own layout (for painting), or null.
  std::shared_ptr<const void> Native;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Lays p out into out.
  virtual void Layout(const TextParams& p, TextLayout& out) = 0;
  // Changes whenever fonts or settings change; every cached measurement of
  // an older generation is stale.
  virtual uint64_t Generation() const = 0;
};

}  // namespace weft::ui
