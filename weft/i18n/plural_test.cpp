/*
 * Table-driven checks of the cardinal and ordinal category functions across locales, plus operand
 * extraction from decimal text, where trailing fraction zeros change the result.
 */
#include "weft/i18n/plural.h"

#include <gtest/gtest.h>

namespace weft::i18n {
namespace {

// The cases also cover regional and pseudo tags that must follow their language or take a
// different rule ("pt" against "pt-PT" and "pt-AO" at 0), an unknown language falling to "other",
// a negative number read by absolute value (-21 is "one" in Russian), and 1e30, far above the
// uint64_t range.
TEST(PluralCategory, CardinalRules) {
  struct Case {
    const char* locale;
    double n;
    const char* want;
  } cases[] = {
      {"en", 1, "one"},     {"en", 0, "other"}, {"en", 1.5, "other"},  {"en-GB", 1, "one"},
      {"fr", 0, "one"},     {"fr", 1.5, "one"}, {"fr", 2, "other"},    {"fr", 1000000, "many"},
      {"ru", 1, "one"},     {"ru", 2, "few"},   {"ru", 5, "many"},     {"ru", 11, "many"},
      {"ru", 21, "one"},    {"ru", 22, "few"},  {"ru", 1.5, "other"},  {"ar", 0, "zero"},
      {"ar", 1, "one"},     {"ar", 2, "two"},   {"ar", 3, "few"},      {"ar", 11, "many"},
      {"ar", 100, "other"}, {"pl", 22, "few"},  {"pl", 12, "many"},    {"zh-Hans", 1, "other"},
      {"ja", 1, "other"},   {"pt", 0, "one"},   {"pt-PT", 0, "other"}, {"pt-AO", 0, "other"},
      {"en-XA", 1, "one"},  {"xx", 1, "other"}, {"ru", -21, "one"},    {"en", 1e30, "other"},
  };
  for (const auto& c : cases) {
    // The streamed locale and number identify which table row failed.
    EXPECT_EQ(PluralCategory(c.locale, c.n), c.want) << c.locale << " " << c.n;
  }
}

TEST(PluralCategory, VisibleFractionDigitsCount) {
  // "1.0" is not "1" in English: v = 1.
  EXPECT_EQ(internal::PluralCategoryOf("en", internal::OperandsOf("1.0"), false), "other");
  EXPECT_EQ(internal::PluralCategoryOf("en", internal::OperandsOf("1"), false), "one");
  // Trace of "-1234.50": the sign is dropped and i = 1234; the two visible digits "50" give v = 2
  // and f = 50; without the trailing zero, w = 1 and t = 5.
  auto ops = internal::OperandsOf("-1234.50");
  EXPECT_EQ(ops.i, 1234u);
  EXPECT_EQ(ops.v, 2);
  EXPECT_EQ(ops.w, 1);
  EXPECT_EQ(ops.f, 50u);
  EXPECT_EQ(ops.t, 5u);
}

// English ordinals follow the last digit except for numbers ending in 11–13, as the 11, 12, 13 and
// 111 cases show.
TEST(OrdinalCategory, OrdinalRules) {
  struct Case {
    const char* locale;
    double n;
    const char* want;
  } cases[] = {
      {"en", 1, "one"},    {"en", 2, "two"},    {"en", 3, "few"},     {"en", 4, "other"},
      {"en", 11, "other"}, {"en", 12, "other"}, {"en", 13, "other"},  {"en", 21, "one"},
      {"en", 22, "two"},   {"en", 23, "few"},   {"en", 111, "other"}, {"it", 8, "many"},
      {"it", 11, "many"},  {"it", 80, "many"},  {"it", 1, "other"},   {"fr", 1, "one"},
      {"fr", 2, "other"},  {"sv", 2, "one"},    {"sv", 12, "other"},  {"zh", 1, "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrdinalCategory(c.locale, c.n), c.want) << c.locale << " " << c.n;
  }
}

}  // namespace
}  // namespace weft::i18n
