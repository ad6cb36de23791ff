/*
 * Looks up Unicode character properties in sorted range tables and applies the UAX #29 grapheme
 * and word break rules to UTF-32 text. NextGraphemeBoundary walks forward one cluster at a time,
 * keeping small emoji and regional-indicator counters. WordBoundaries builds one WordView and asks
 * wordBreakAt about each interior position. Both boundary lists are ascending, start at 0 and end
 * at the text size. WordBoundary reuses the word list to find caret stops around segments that
 * hold a word rune.
 */
#include "weft/internal/text/segment.h"

#include <algorithm>

#include "weft/internal/text/ucd_tables.h"

namespace weft::text {
namespace ucd {

namespace {
// Needs ranges sorted by lo and disjoint. upper_bound finds the first range starting after r, so
// only the range just before it can hold r, and only if r <= hi. A code point before the first
// range or in a gap gets the value-initialised T. For example, with ranges [0x300,0x36F] and
// [0x483,0x489], r = 0x400 lands after the first range and fails its hi check.
template <typename T>
T lookup(const UcdRange<T>* table, size_t n, char32_t r) {
  const UcdRange<T>* end = table + n;
  const UcdRange<T>* it =
      std::upper_bound(table, end, r, [](char32_t v, const UcdRange<T>& e) { return v < e.lo; });
  if (it == table) return T{};
  --it;
  return r <= it->hi ? it->value : T{};
}
}  // namespace

GraphemeBreak GraphemeBreakOf(char32_t r) {
  // ASCII letters, digits and punctuation are the common case.
  if (r >= 0x20 && r < 0x7F) return GraphemeBreak::kOther;
  return lookup(kGraphemeBreakRanges, kGraphemeBreakRangesSize, r);
}
WordBreak WordBreakOf(char32_t r) { return lookup(kWordBreakRanges, kWordBreakRangesSize, r); }
bool IsExtendedPictographic(char32_t r) {
  // Code points below 0xA9 skip the table and count as not pictographic.
  if (r < 0xA9) return false;
  return lookup(kExtendedPictographicRanges, kExtendedPictographicRangesSize, r) == Flag::kYes;
}
EastAsianWidth EastAsianWidthOf(char32_t r) {
  return lookup(kEastAsianWidthRanges, kEastAsianWidthRangesSize, r);
}
BidiStrong BidiStrongOf(char32_t r) { return lookup(kBidiStrongRanges, kBidiStrongRangesSize, r); }
Category CategoryOf(char32_t r) { return lookup(kCategoryRanges, kCategoryRangesSize, r); }

}  // namespace ucd

using ucd::GraphemeBreak;
using ucd::WordBreak;

size_t NextGraphemeBoundary(std::u32string_view s, size_t i) {
  const size_t n = s.size();
  if (i >= n) return n;
  // prev always holds the property of the last code point already joined into the cluster.
  GraphemeBreak prev = ucd::GraphemeBreakOf(s[i]);
  // GB11 state: 1 after Extended_Pictographic Extend*, 2 after that and a ZWJ.
  int emoji = ucd::IsExtendedPictographic(s[i]) ? 1 : 0;
  // regional counts the regional indicators in a row ending at prev, so only odd positions join.
  // For three indicators, the second joins (count 1) and the third breaks (count 2), giving
  // boundaries {0,2,3}.
  int regional = prev == GraphemeBreak::kRegionalIndicator ? 1 : 0;
  for (size_t j = i + 1; j < n; ++j) {
    GraphemeBreak next = ucd::GraphemeBreakOf(s[j]);
    bool nextPict = ucd::IsExtendedPictographic(s[j]);
    bool join;
    if (prev == GraphemeBreak::kCR && next == GraphemeBreak::kLF) {
      join = true;  // GB3
    } else if (prev == GraphemeBreak::kControl || prev == GraphemeBreak::kCR ||
               prev == GraphemeBreak::kLF || next == GraphemeBreak::kControl ||
               next == GraphemeBreak::kCR || next == GraphemeBreak::kLF) {
      join = false;  // GB4, GB5
    } else if (prev == GraphemeBreak::kL &&
               (next == GraphemeBreak::kL || next == GraphemeBreak::kV ||
                next == GraphemeBreak::kLV || next == GraphemeBreak::kLVT)) {
      join = true;  // GB6
    } else if ((prev == GraphemeBreak::kLV || prev == GraphemeBreak::kV) &&
               (next == GraphemeBreak::kV || next == GraphemeBreak::kT)) {
      join = true;  // GB7
    } else if ((prev == GraphemeBreak::kLVT || prev == GraphemeBreak::kT) &&
               next == GraphemeBreak::kT) {
      join = true;  // GB8
    } else if (next == GraphemeBreak::kExtend || next == GraphemeBreak::kZWJ ||
               next == GraphemeBreak::kSpacingMark || prev == GraphemeBreak::kPrepend) {
      join = true;  // GB9, GB9a, GB9b
    } else if (emoji == 2 && nextPict) {
      join = true;  // GB11
    } else if (prev == GraphemeBreak::kRegionalIndicator &&
               next == GraphemeBreak::kRegionalIndicator) {
      join = regional % 2 == 1;  // GB12, GB13
    } else {
      join = false;  // GB999
    }
    if (!join) return j;
    // A pictograph starts a new sequence, and Extend keeps state 1. A ZWJ after state 1 moves to
    // 2. Anything else resets to 0, so a second ZWJ, or an Extend after a ZWJ, ends the chance of
    // GB11.
    if (nextPict) {
      emoji = 1;
    } else if (emoji == 1 && next == GraphemeBreak::kExtend) {
      emoji = 1;
    } else if (emoji == 1 && next == GraphemeBreak::kZWJ) {
      emoji = 2;
    } else {
      emoji = 0;
    }
    regional = next == GraphemeBreak::kRegionalIndicator ? regional + 1 : 0;
    prev = next;
  }
  return n;
}

// Each cluster adds one boundary, so s.size() + 1 entries are enough. Empty text yields {0}.
std::vector<int32_t> GraphemeBoundaries(std::u32string_view s) {
  std::vector<int32_t> out;
  out.reserve(s.size() + 1);
  out.push_back(0);
  for (size_t i = 0; i < s.size();) {
    i = NextGraphemeBoundary(s, i);
    out.push_back(static_cast<int32_t>(i));
  }
  return out;
}

namespace {

// The WB4 set: characters that attach to the one before them.
bool ignorable(WordBreak w) {
  return w == WordBreak::kExtend || w == WordBreak::kFormat || w == WordBreak::kZWJ;
}
bool ahLetter(WordBreak w) { return w == WordBreak::kALetter || w == WordBreak::kHebrewLetter; }
// midLetterQ is the middle set of WB6/WB7, and midNumQ that of WB11/WB12. MidNumLet and
// Single_Quote belong to both.
bool midLetterQ(WordBreak w) {
  return w == WordBreak::kMidLetter || w == WordBreak::kMidNumLet || w == WordBreak::kSingleQuote;
}
bool midNumQ(WordBreak w) {
  return w == WordBreak::kMidNum || w == WordBreak::kMidNumLet || w == WordBreak::kSingleQuote;
}
bool newline(WordBreak w) {
  return w == WordBreak::kNewline || w == WordBreak::kCR || w == WordBreak::kLF;
}

// The text's word properties with the WB4 view: an ignorable that follows a
// character other than a line break is folded into it.
struct WordView {
  std::vector<WordBreak> props;
  // Whether props[i] is skipped by rules WB5 and later.
  std::vector<bool> skip;

  // The first character is never skipped. Nor is an ignorable right after a newline, since WB4
  // does not fold into line breaks.
  explicit WordView(std::u32string_view s) : props(s.size()), skip(s.size()) {
    for (size_t i = 0; i < s.size(); ++i) {
      props[i] = ucd::WordBreakOf(s[i]);
      skip[i] = i > 0 && ignorable(props[i]) && !newline(props[i - 1]);
    }
  }
  // The nearest non-skipped index before i, or -1.
  long before(long i) const {
    for (--i; i >= 0; --i) {
      if (!skip[i]) return i;
    }
    return -1;
  }
  // The nearest non-skipped index after i, or -1.
  long after(long i) const {
    for (++i; i < static_cast<long>(props.size()); ++i) {
      if (!skip[i]) return i;
    }
    return -1;
  }
  // Outside the text reads as Other, which no rule below matches.
  WordBreak at(long i) const { return i < 0 ? WordBreak::kOther : props[i]; }
};

// Whether there is a word boundary between s[i-1] and s[i] (0 < i < n).
bool wordBreakAt(std::u32string_view s, const WordView& v, long i) {
  // WB3 to WB3d look at the raw neighbours because they come before WB4's folding.
  WordBreak a = v.props[i - 1], b = v.props[i];
  if (a == WordBreak::kCR && b == WordBreak::kLF) return false;                 // WB3
  if (newline(a) || newline(b)) return true;                                    // WB3a, WB3b
  if (a == WordBreak::kZWJ && ucd::IsExtendedPictographic(s[i])) return false;  // WB3c
  if (a == WordBreak::kWSegSpace && b == WordBreak::kWSegSpace) return false;   // WB3d
  // A folded ignorable belongs to the character before it, so no boundary falls in front of it.
  if (v.skip[i]) return false;                                                  // WB4
  // prev and prev2 skip folded ignorables, and next2 is the first unfolded character after b. In
  // "can't", at the apostrophe prev is n, b is the quote and next2 is t, so WB6 keeps the word
  // whole.
  long p = v.before(i);
  WordBreak prev = v.at(p);
  WordBreak prev2 = v.at(p < 0 ? -1 : v.before(p));
  WordBreak next2 = v.at(v.after(i));
  if (ahLetter(prev) && ahLetter(b)) return false;                                     // WB5
  if (ahLetter(prev) && midLetterQ(b) && ahLetter(next2)) return false;                // WB6
  if (ahLetter(prev2) && midLetterQ(prev) && ahLetter(b)) return false;                // WB7
  if (prev == WordBreak::kHebrewLetter && b == WordBreak::kSingleQuote) return false;  // WB7a
  if (prev == WordBreak::kHebrewLetter && b == WordBreak::kDoubleQuote &&
      next2 == WordBreak::kHebrewLetter) {
    return false;  // WB7b
  }
  if (prev2 == WordBreak::kHebrewLetter && prev == WordBreak::kDoubleQuote &&
      b == WordBreak::kHebrewLetter) {
    return false;  // WB7c
  }
  if (prev == WordBreak::kNumeric && b == WordBreak::kNumeric) return false;  // WB8
  if (ahLetter(prev) && b == WordBreak::kNumeric) return false;               // WB9
  if (prev == WordBreak::kNumeric && ahLetter(b)) return false;               // WB10
  // WB11 and WB12: digits around a comma, period or quote stay together, e.g. "3.14" is one
  // segment.
  if (prev2 == WordBreak::kNumeric && midNumQ(prev) && b == WordBreak::kNumeric) return false;
  if (prev == WordBreak::kNumeric && midNumQ(b) && next2 == WordBreak::kNumeric) return false;
  if (prev == WordBreak::kKatakana && b == WordBreak::kKatakana) return false;  // WB13
  if ((ahLetter(prev) || prev == WordBreak::kNumeric || prev == WordBreak::kKatakana ||
       prev == WordBreak::kExtendNumLet) &&
      b == WordBreak::kExtendNumLet) {
    return false;  // WB13a
  }
  if (prev == WordBreak::kExtendNumLet &&
      (ahLetter(b) || b == WordBreak::kNumeric || b == WordBreak::kKatakana)) {
    return false;  // WB13b
  }
  if (prev == WordBreak::kRegionalIndicator && b == WordBreak::kRegionalIndicator) {
    // WB15, WB16: pairs of regional indicators stay together.
    int count = 0;
    // Counts the regional indicators in a row ending at p, stepping back over folded characters.
    // An even count means p closes a pair, so a break falls here. For three indicators there is no
    // break at 1 (count 1) but a break at 2 (count 2).
    for (long k = p; k >= 0 && v.props[k] == WordBreak::kRegionalIndicator; k = v.before(k)) {
      ++count;
    }
    return count % 2 == 0;
  }
  return true;  // WB999
}

}  // namespace

// Empty text returns {0}. Otherwise the list holds 0, each interior break and then the size.
std::vector<int32_t> WordBoundaries(std::u32string_view s) {
  std::vector<int32_t> out;
  out.push_back(0);
  if (s.empty()) return out;
  WordView v(s);
  for (long i = 1; i < static_cast<long>(s.size()); ++i) {
    if (wordBreakAt(s, v, i)) out.push_back(static_cast<int32_t>(i));
  }
  out.push_back(static_cast<int32_t>(s.size()));
  return out;
}

bool IsWordRune(char32_t r) {
  using ucd::Category;
  Category c = ucd::CategoryOf(r);
  return c == Category::kLetter || c == Category::kMark || c == Category::kNumber ||
         c == Category::kConnector;
}

// Wide or Fullwidth letters such as ideographs and kana. Latin letters and wide punctuation do not
// qualify.
bool StandsAlone(char32_t r) { return IsWide(r) && ucd::CategoryOf(r) == ucd::Category::kLetter; }

bool IsCombiningMark(char32_t r) { return ucd::CategoryOf(r) == ucd::Category::kMark; }

bool IsWide(char32_t r) {
  auto w = ucd::EastAsianWidthOf(r);
  return w == ucd::EastAsianWidth::kWide || w == ucd::EastAsianWidth::kFullwidth;
}

int StrongDirection(char32_t r) {
  // OR-ing 0x20 maps A–Z onto a–z, so only ASCII letters are strong. Digits, punctuation and
  // controls return 0.
  if (r < 0x80) return ((r | 0x20) >= 'a' && (r | 0x20) <= 'z') ? 1 : 0;
  switch (ucd::BidiStrongOf(r)) {
    case ucd::BidiStrong::kLeft:
      return 1;
    case ucd::BidiStrong::kRight:
      return -1;
    default:
      return 0;
  }
}

bool EmojiPresentation(std::u32string_view cluster) {
  for (char32_t r : cluster) {
    if (r == 0xFE0E) return false;
    if (r == 0xFE0F) return true;
  }
  if (cluster.empty()) return false;
  // Without a selector, U+1F1E6..U+1F1FF (regional indicators) or a Wide first code point means
  // emoji. Narrow-by-default symbols such as U+2764 stay monochrome.
  char32_t first = cluster.front();
  return (first >= 0x1F1E6 && first <= 0x1F1FF) ||
         ucd::EastAsianWidthOf(first) == ucd::EastAsianWidth::kWide;
}

// Computes all word boundaries and scans them. In "hello, big world", forward from 5 the segments
// ", " hold no word rune, so the result is 10, the end of "big". Backward from 11 it is 7, the
// start of "big".
int32_t WordBoundary(std::u32string_view s, int32_t index, bool forward) {
  const int32_t n = static_cast<int32_t>(s.size());
  // An index outside the text is clamped to 0..n first.
  index = std::clamp(index, 0, n);
  std::vector<int32_t> b = WordBoundaries(s);
  auto hasWord = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      if (IsWordRune(s[k])) return true;
    }
    return false;
  };
  if (forward) {
    for (size_t k = 1; k < b.size(); ++k) {
      if (b[k] > index && hasWord(b[k - 1], b[k])) return b[k];
    }
    return n;
  }
  // For empty text b is {0}, so the loop does not run and 0 is returned.
  for (size_t k = b.size() - 1; k > 0; --k) {
    if (b[k - 1] < index && hasWord(b[k - 1], b[k])) return b[k - 1];
  }
  return 0;
}

}  // namespace weft::text
