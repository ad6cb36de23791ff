#include "weft/internal/text/segment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "weft/internal/text/ucd_tables.h"

namespace weft::text {
namespace {

#ifndef _WIN32
// The UCD's own break tests, read from the installed unicode-data files
// (natively only: the Windows build runs without them).

// Parses a line of the UCD break tests ("÷ 0020 × 0308 ÷ # ...") into the
// text and its boundaries.
bool parseBreakTest(const std::string& line, std::u32string& text, std::vector<int32_t>& want) {
  std::string body = line.substr(0, line.find('#'));
  std::istringstream in(body);
  std::string tok;
  text.clear();
  want.clear();
  while (in >> tok) {
    if (tok == "\xC3\xB7") {  // ÷
      want.push_back(static_cast<int32_t>(text.size()));
    } else if (tok != "\xC3\x97") {  // ×
      text.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
    }
  }
  return !text.empty();
}

void conformance(const char* path, std::vector<int32_t> (*fn)(std::u32string_view)) {
  std::ifstream f(path);
  ASSERT_TRUE(f) << path;
  std::string line;
  int cases = 0, failures = 0;
  while (std::getline(f, line)) {
    std::u32string text;
    std::vector<int32_t> want;
    if (!parseBreakTest(line, text, want)) continue;
    ++cases;
    if (fn(text) != want && ++failures <= 5) ADD_FAILURE() << line;
  }
  EXPECT_GT(cases, 500);
  EXPECT_EQ(failures, 0);
}

TEST(Segment, GraphemeBreakConformance) {
  conformance("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt", GraphemeBoundaries);
}

TEST(Segment, WordBreakConformance) {
  conformance("/usr/share/unicode/auxiliary/WordBreakTest.txt", WordBoundaries);
}
#endif

TEST(Segment, GraphemeClusters) {
  struct Case {
    std::u32string text;
    std::vector<int32_t> want;
  } cases[] = {
      {U"ab", {0, 1, 2}},
      {U"e\u0301x", {0, 2, 3}},                        // combining mark
      {U"\r\nx", {0, 2, 3}},                           // CR LF is one cluster
      {U"\U0001F1E8\U0001F1F3\U0001F1FA", {0, 2, 3}},  // flag pair, then a lone indicator
      {U"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {0, 5, 6}},  // ZWJ sequence
      {U"\u1100\u1161\u11A8", {0, 3}},                              // Hangul jamo
      {U"", {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(GraphemeBoundaries(c.text), c.want);
}

TEST(Segment, Words) {
  EXPECT_EQ(WordBoundaries(U"can't stop 3.14"), (std::vector<int32_t>{0, 5, 6, 10, 11, 15}));
  // Each ideograph is a word of its own.
  EXPECT_EQ(WordBoundaries(U"安装到"), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(Segment, WordMovement) {
  const std::u32string s = U"hello, big world";
  EXPECT_EQ(WordBoundary(s, 0, true), 5);
  EXPECT_EQ(WordBoundary(s, 5, true), 10);
  EXPECT_EQ(WordBoundary(s, 16, false), 11);
  EXPECT_EQ(WordBoundary(s, 11, false), 7);
  EXPECT_EQ(WordBoundary(s, 3, false), 0);
  EXPECT_EQ(WordBoundary(s, 14, true), 16);
}

TEST(Segment, CharacterClasses) {
  EXPECT_TRUE(IsWide(U'中'));
  EXPECT_TRUE(IsWide(U'\uFF01'));      // fullwidth
  EXPECT_TRUE(IsWide(U'\U0002A700'));  // plane 2 defaults to wide
  EXPECT_FALSE(IsWide(U'a'));
  EXPECT_FALSE(IsWide(U'\u00B7'));  // ambiguous is not wide
  EXPECT_TRUE(IsCombiningMark(U'\u0301'));
  EXPECT_FALSE(IsCombiningMark(U'a'));
  EXPECT_TRUE(IsWordRune(U'中'));
  EXPECT_TRUE(IsWordRune(U'_'));
  EXPECT_FALSE(IsWordRune(U' '));
  EXPECT_TRUE(StandsAlone(U'中'));
  EXPECT_FALSE(StandsAlone(U'a'));
  EXPECT_EQ(StrongDirection(U'a'), 1);
  EXPECT_EQ(StrongDirection(U'\u05D0'), -1);  // Hebrew
  EXPECT_EQ(StrongDirection(U'\u0627'), -1);  // Arabic
  EXPECT_EQ(StrongDirection(U'1'), 0);
  EXPECT_EQ(StrongDirection(U'中'), 1);
}

TEST(Segment, EmojiPresentation) {
  struct Case {
    std::u32string cluster;
    bool emoji;
  } cases[] = {
      {U"1\uFE0F\u20E3", true},  // keycap with the emoji selector
      {U"1\u20E3", false},       // the same without: a monochrome digit
      {U"\u2764", false},        // heart: narrow by default
      {U"\u2764\uFE0F", true},
      {U"\U0001F600", true},            // wide
      {U"\U0001F600\uFE0E", false},     // text selector wins
      {U"\uFE0E\uFE0F", false},         // the first selector decides
      {U"\U0001F1E8\U0001F1F3", true},  // a flag
      {U"a", false},
      {U"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EmojiPresentation(c.cluster), c.emoji);
}

TEST(Segment, TablesAreSortedAndDisjoint) {
  auto check = [](const auto* table, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      ASSERT_LE(table[i].lo, table[i].hi);
      if (i > 0) {
        ASSERT_LT(table[i - 1].hi, table[i].lo);
      }
    }
  };
  check(ucd::kGraphemeBreakRanges, ucd::kGraphemeBreakRangesSize);
  check(ucd::kWordBreakRanges, ucd::kWordBreakRangesSize);
  check(ucd::kExtendedPictographicRanges, ucd::kExtendedPictographicRangesSize);
  check(ucd::kEastAsianWidthRanges, ucd::kEastAsianWidthRangesSize);
  check(ucd::kBidiStrongRanges, ucd::kBidiStrongRangesSize);
  check(ucd::kCategoryRanges, ucd::kCategoryRangesSize);
}

}  // namespace
}  // namespace weft::text
