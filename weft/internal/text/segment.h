// Unicode text segmentation (grapheme clusters and words, UAX #29) and the
// character classes the caret logic asks about. Indices are rune (code point)
// indices into a UTF-32 text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace weft::text {

// The end of the grapheme cluster that starts at i (i < s.size()).
size_t NextGraphemeBoundary(std::u32string_view s, size_t i);
// All grapheme boundaries in ascending order, 0 and s.size() included.
std::vector<int32_t> GraphemeBoundaries(std::u32string_view s);
// All word boundaries in ascending order, 0 and s.size() included.
std::vector<int32_t> WordBoundaries(std::u32string_view s);

// Letters, digits, marks and connector punctuation: what a word is made of.
bool IsWordRune(char32_t r);
// A word rune that is a word by itself (ideographs, kana): word movement stops
// around each one.
bool StandsAlone(char32_t r);
bool IsCombiningMark(char32_t r);
// East Asian Width Wide or Fullwidth.
bool IsWide(char32_t r);
// +1 for a strong left-to-right character, -1 for right-to-left, 0 otherwise.
int StrongDirection(char32_t r);

// Whether a cluster shown with a colour font is an emoji (else it is drawn
// as a monochrome glyph): a text or emoji variation selector decides, the one
// met first; without one, a regional indicator or an East Asian wide first
// code point is an emoji.
bool EmojiPresentation(std::u32string_view cluster);

// Word movement for carets: forward, the end of the next segment holding a
// word rune (or the text's end); backward, the start of the previous one (or 0).
int32_t WordBoundary(std::u32string_view s, int32_t index, bool forward);

}  // namespace weft::text
