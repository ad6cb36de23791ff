// The request side of the text system: a text's style, style overrides for
// ranges (spans) and the whole layout request (Params), which is also the key
// of the layout cache and therefore comparable and hashable.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace weft::text {

struct Style {
  std::string Family;  // comma-separated family list
  float Size = 0;      // DIPs
  int Weight = 400;    // 100–900
  bool Italic = false;
  float LineHeight = 0;  // multiplier; 0 = the font's own
  float LetterSpacing = 0;
  std::string Features;  // "liga=0, tnum"
  std::string Lang;      // BCP 47; empty = the system's
  float TabSize = 0;     // tab stops every TabSize space widths; 0 = the engine's default

  friend bool operator==(const Style&, const Style&) = default;
};

// A style override for the runes from the previous span's End (or 0) up to End.
// Empty texts and zero numbers inherit the base style.
struct Span {
  int32_t End = 0;
  std::string Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
  float LetterSpacing = 0;
  bool SpacingSet = false;  // LetterSpacing applies even when 0
  float Baseline = 0;       // vertical alignment of an inline box: offset of its baseline
  std::string Features;
  std::string Lang;
  // An inline object box replaces the span's runes when ObjectWidth or
  // ObjectHeight is positive.
  float ObjectWidth = 0, ObjectHeight = 0, ObjectDescent = 0;
  float BaselineShift = 0;  // positive moves the span up
  float PaddingX = 0;       // horizontal padding at both ends of the span
  float PaddingStart = 0;   // extra padding before the span

  bool IsObject() const { return ObjectWidth > 0 || ObjectHeight > 0; }
  friend bool operator==(const Span&, const Span&) = default;
};

// The span list as a byte string so that Params stays a plain comparable
// value. Equal lists encode to equal strings and different lists (apart from
// NaN fields) to different strings; negative zero encodes as zero.
std::string EncodeSpans(std::span<const Span> spans);
// The spans of an encoded list; an empty list for an empty or malformed string.
std::vector<Span> DecodeSpans(std::string_view encoded);

enum Align : uint8_t {
  kAlignStart = 0,
  kAlignCenter = 1,
  kAlignEnd = 2,
  kAlignJustified = 3,
  kAlignRight = 4
};  // 4: end, the right side in either direction

struct Params {
  std::string Text;
  text::Style Style;
  float Width = 0;       // wrapping width; <= 0 = unlimited
  int MaxLines = 0;      // < 1 = unlimited
  std::string Ellipsis;  // empty = "…"
  bool TruncateMiddle = false;
  bool TruncateStart = false;
  bool NoWrap = false;
  uint8_t Align = kAlignStart;
  bool RTL = false;  // base direction for text without strong characters
  bool KeepSpaces = false;
  bool NoBreakWords = false;
  float Indent = 0;  // first-line indent
  bool Justify = false;
  bool Balance = false;
  bool Pretty = false;
  std::string Spans;  // EncodeSpans

  friend bool operator==(const Params&, const Params&) = default;
};

struct ParamsHash {
  size_t operator()(const Params& p) const;
};

// An OpenType feature setting parsed from Style.Features.
struct Feature {
  char Tag[4] = {};
  uint32_t Value = 1;
  friend bool operator==(const Feature&, const Feature&) = default;
};
// Parses "tag[=value], ..."; malformed entries are skipped.
std::vector<Feature> ParseFeatures(std::string_view features);

}  // namespace weft::text
