/*
 * Checks that span encoding round-trips every field, changes whenever any single field changes,
 * and decodes malformed input to an empty list. Also checks that feature parsing skips bad entries
 * and that `Params` equal across -0 and +0 hash equally.
 */
#include "weft/internal/text/style.h"

#include <gtest/gtest.h>

namespace weft::text {
namespace {

// Every field is set away from its default, so a field dropped by the encoder or decoder shows up
// in the round trip.
Span fullSpan() {
  Span s;
  s.End = 7;
  s.Family = "MiSans";
  s.Size = 13.5f;
  s.Weight = 700;
  s.Italic = true;
  s.LetterSpacing = 0.25f;
  s.SpacingSet = true;
  s.Baseline = 1.5f;
  s.Features = "tnum";
  s.Lang = "zh-CN";
  s.ObjectWidth = 10;
  s.ObjectHeight = 12;
  s.ObjectDescent = 2;
  s.BaselineShift = -3;
  s.PaddingX = 4;
  s.PaddingStart = 6;
  return s;
}

TEST(Spans, RoundTripEveryField) {
  // The middle span is default apart from `End`; the last has an empty `Family`, which exercises a
  // zero-length text.
  std::vector<Span> spans{fullSpan(), Span{.End = 9}, fullSpan()};
  spans[2].End = 12;
  spans[2].Family = "";
  EXPECT_EQ(DecodeSpans(EncodeSpans(spans)), spans);
  EXPECT_TRUE(DecodeSpans(EncodeSpans({})).empty());
}

TEST(Spans, EncodingComparesLikeTheLists) {
  std::vector<Span> a{fullSpan()};
  // Changing any one field changes the encoding.
  std::vector<void (*)(Span&)> edits = {
      [](Span& s) { s.End++; },
      [](Span& s) { s.Family += "x"; },
      [](Span& s) { s.Size += 1; },
      [](Span& s) { s.Weight = 400; },
      [](Span& s) { s.Italic = false; },
      [](Span& s) { s.LetterSpacing = 0; },
      [](Span& s) { s.SpacingSet = false; },
      [](Span& s) { s.Baseline = 0; },
      [](Span& s) { s.Features = ""; },
      [](Span& s) { s.Lang = "ja"; },
      [](Span& s) { s.ObjectWidth = 0; },
      [](Span& s) { s.ObjectHeight = 0; },
      [](Span& s) { s.ObjectDescent = 0; },
      [](Span& s) { s.BaselineShift = 0; },
      [](Span& s) { s.PaddingX = 0; },
      [](Span& s) { s.PaddingStart = 0; },
  };
  // Each edit changes only one field, so every field must reach the encoding.
  for (size_t i = 0; i < edits.size(); ++i) {
    std::vector<Span> b = a;
    edits[i](b[0]);
    EXPECT_NE(EncodeSpans(a), EncodeSpans(b)) << "edit " << i;
  }
  // Field boundaries are unambiguous: moving bytes between texts changes it.
  Span x, y;
  // Both spans have three bytes of text in total, split differently; only the length prefixes tell
  // them apart.
  x.Family = "ab";
  x.Features = "c";
  y.Family = "a";
  y.Features = "bc";
  EXPECT_NE(EncodeSpans(std::vector{x}), EncodeSpans(std::vector{y}));
  // -0 and +0 are equal spans.
  Span z1, z2;
  z1.Size = -0.0f;
  z2.Size = 0.0f;
  EXPECT_EQ(EncodeSpans(std::vector{z1}), EncodeSpans(std::vector{z2}));
}

TEST(Spans, MalformedDecodesToNothing) {
  std::string enc = EncodeSpans(std::vector{fullSpan()});
  // Cutting the last byte leaves the final float short, which fails the read and empties the whole
  // result.
  EXPECT_TRUE(DecodeSpans(enc.substr(0, enc.size() - 1)).empty());
  // Two bytes are fewer than the four needed for the first `End`.
  EXPECT_TRUE(DecodeSpans("\x01\x02").empty());
}

TEST(Features, Parse) {
  auto tag = [](const Feature& f) { return std::string(f.Tag, 4); };
  // Kept: liga=0, tnum (value 1), ss01=2, smcp=1. Skipped: "bad" and "'q'" have three characters,
  // "toolong" has seven, "kern=x" has a non-digit, and "calt=" has an empty value.
  auto f = ParseFeatures(" liga=0, tnum ,ss01=2,bad,toolong=1, kern=x, calt=, 'q'=1,smcp=1 ");
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(tag(f[0]), "liga");
  EXPECT_EQ(f[0].Value, 0u);
  EXPECT_EQ(tag(f[1]), "tnum");
  EXPECT_EQ(f[1].Value, 1u);
  EXPECT_EQ(tag(f[2]), "ss01");
  EXPECT_EQ(f[2].Value, 2u);
  EXPECT_EQ(tag(f[3]), "smcp");
  EXPECT_TRUE(ParseFeatures("").empty());
}

TEST(ParamsHash, EqualParamsHashEqual) {
  Params a;
  a.Text = "安装";
  a.Style.Size = 14;
  a.Width = 0.0f;
  Params b = a;
  // `Params` compares floats with `==`, so -0 equals 0, and the hash must agree.
  b.Width = -0.0f;
  ASSERT_EQ(a, b);
  EXPECT_EQ(ParamsHash{}(a), ParamsHash{}(b));
}

}  // namespace
}  // namespace weft::text
