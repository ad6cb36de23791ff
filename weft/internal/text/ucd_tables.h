// Unicode property tables (generated into ucd_tables.cpp by tools/gen-ucd) and
// their lookups. Every table is a sorted list of disjoint ranges; a code point
// outside every range has the property's default (the first enumerator).
#pragma once

#include <cstddef>
#include <cstdint>

namespace weft::text::ucd {

enum class GraphemeBreak : uint8_t {
  kOther,
  kCR,
  kLF,
  kControl,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLV,
  kLVT,
};

enum class WordBreak : uint8_t {
  kOther,
  kCR,
  kLF,
  kNewline,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kFormat,
  kKatakana,
  kHebrewLetter,
  kALetter,
  kSingleQuote,
  kDoubleQuote,
  kMidNumLet,
  kMidLetter,
  kMidNum,
  kNumeric,
  kExtendNumLet,
  kWSegSpace,
};

enum class EastAsianWidth : uint8_t {
  kNeutral,
  kAmbiguous,
  kHalfwidth,
  kNarrow,
  kWide,
  kFullwidth
};

// Bidi classes that decide a paragraph's direction (L versus R or AL).
enum class BidiStrong : uint8_t { kNone, kLeft, kRight };

// General categories folded to what word boundaries and caret movement ask.
enum class Category : uint8_t { kOther, kLetter, kMark, kNumber, kConnector, kSpace };

enum class Flag : uint8_t { kNo, kYes };

template <typename T>
struct UcdRange {
  char32_t lo, hi;
  T value;
};

extern const UcdRange<GraphemeBreak> kGraphemeBreakRanges[];
extern const size_t kGraphemeBreakRangesSize;
extern const UcdRange<WordBreak> kWordBreakRanges[];
extern const size_t kWordBreakRangesSize;
extern const UcdRange<Flag> kExtendedPictographicRanges[];
extern const size_t kExtendedPictographicRangesSize;
extern const UcdRange<EastAsianWidth> kEastAsianWidthRanges[];
extern const size_t kEastAsianWidthRangesSize;
extern const UcdRange<BidiStrong> kBidiStrongRanges[];
extern const size_t kBidiStrongRangesSize;
extern const UcdRange<Category> kCategoryRanges[];
extern const size_t kCategoryRangesSize;

GraphemeBreak GraphemeBreakOf(char32_t r);
WordBreak WordBreakOf(char32_t r);
bool IsExtendedPictographic(char32_t r);
EastAsianWidth EastAsianWidthOf(char32_t r);
BidiStrong BidiStrongOf(char32_t r);
Category CategoryOf(char32_t r);

}  // namespace weft::text::ucd
