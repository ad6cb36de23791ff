/*
 * Table-driven checks of tag normalisation, CLDR parents, fallback chains, likely subtags,
 * pseudo-locale detection and text direction; each case names its input on failure.
 */
#include "weft/i18n/tag.h"

#include <gtest/gtest.h>

namespace weft::i18n {
namespace {

// Invalid inputs map to the empty string: a 1-letter or all-digit language, empty subtags, a
// second script, an extension with no subtags or a repeated singleton, a bare "x", and a '.'
// character.
TEST(Normalize, CanonicalFormOrEmpty) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"en", "en"},
      {"EN_us", "en-US"},
      {"zh-hant-tw", "zh-Hant-TW"},
      {"SR-LATN", "sr-Latn"},
      {"es-419", "es-419"},
      {"de-DE-1996", "de-DE-1996"},
      {"en-US-x-Private", "en-US-x-private"},
      {"en-u-nu-latn-a-bcd", "en-a-bcd-u-nu-latn"},  // extensions sorted by singleton
      {"", ""},
      {"e", ""},
      {"en--US", ""},
      {"en-US-", ""},
      {"1234", ""},
      {"zh-Hant-Hans", ""},
      {"en-u", ""},
      {"en-a-bcd-a-efg", ""},
      {"en-US-x", ""},
      {"C.UTF-8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
}

// Mixes table parents ("es-MX" to "es-419", "nb" to "no") with truncation ("de-DE-1996" to
// "de-DE"); "zh-Hant", "sr-Latn" and "uz-Arab" have an empty parent, so fallback stops there.
TEST(Parent, FollowsCldrParentsThenTruncates) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"en-GB", "en-001"},       {"en-001", "en"},        {"en", ""},
      {"en-AT", "en-150"},       {"es-MX", "es-419"},     {"pt-AO", "pt-PT"},
      {"zh-Hant-TW", "zh-Hant"}, {"zh-Hant", ""},         {"zh-Hans", "zh"},
      {"sr-Latn", ""},           {"uz-Arab", ""},         {"de-DE", "de"},
      {"en-US-x-foo", "en"},     {"de-DE-1996", "de-DE"}, {"nb", "no"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parent(c.in), c.want) << c.in;
}

TEST(Chain, TagThenParentsWithoutPrivateUse) {
  EXPECT_EQ(internal::Chain("en-AU-x-test"), (std::vector<std::string>{"en-AU", "en-001", "en"}));
  // The chain passes through the table parent "zh-Hant-HK" and ends at "zh-Hant", whose parent is
  // empty.
  EXPECT_EQ(internal::Chain("zh-Hant-MO"),
            (std::vector<std::string>{"zh-Hant-MO", "zh-Hant-HK", "zh-Hant"}));
  EXPECT_TRUE(internal::Chain("not a tag").empty());
}

TEST(Maximize, FillsLikelySubtags) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"en", "en-Latn-US"}, {"zh-TW", "zh-Hant-TW"},    {"zh-Hant", "zh-Hant-TW"},
      {"zh", "zh-Hans-CN"}, {"und-Arab", "ar-Arab-EG"}, {"sr-ME", "sr-Latn-ME"},
  };
  for (const auto& c : cases) {
    auto t = internal::ParseTag(c.in);
    // ASSERT ends the test when a case fails to parse, since Maximize needs a Tag.
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(internal::Maximize(*t).String(), c.want) << c.in;
  }
}

TEST(Pseudo, OnlyTheTwoPseudoLocales) {
  EXPECT_TRUE(IsPseudo("en-XA"));
  EXPECT_TRUE(IsPseudo("ar_xb"));
  EXPECT_FALSE(IsPseudo("en"));
  EXPECT_FALSE(IsPseudo("fr-XA"));
}

TEST(Direction, RightToLeftScripts) {
  for (const char* rtl : {"ar", "he", "fa-IR", "ur", "az-Arab", "ar-XB"}) {
    EXPECT_EQ(Direction(rtl), TextDirection::kRightToLeft) << rtl;
  }
  // Unparsable input ("" and "bogus tag") gives left to right; "az" is left to right, while
  // "az-Arab" with an explicit script is right to left.
  for (const char* ltr : {"en", "zh-Hans", "az", "en-XA", "", "bogus tag"}) {
    EXPECT_EQ(Direction(ltr), TextDirection::kLeftToRight) << ltr;
  }
}

}  // namespace
}  // namespace weft::i18n
