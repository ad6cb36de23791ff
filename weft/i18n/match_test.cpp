#include "weft/i18n/match.h"

#include <gtest/gtest.h>

#include <vector>

namespace weft::i18n {
namespace {

TEST(Match, CldrLanguageMatching) {
  struct Case {
    std::vector<std::string> wanted;
    std::vector<std::string> available;
    const char* want;
  } cases[] = {
      {{"en-US"}, {"fr", "en-GB", "en"}, "en"},
      {{"zh-TW"}, {"zh-Hans", "zh-Hant"}, "zh-Hant"},
      {{"zh-HK"}, {"zh-Hans", "zh-Hant"}, "zh-Hant"},
      {{"zh-CN"}, {"zh-Hant", "zh-Hans"}, "zh-Hans"},
      {{"zh"}, {"zh-Hant", "zh-Hans"}, "zh-Hans"},
      {{"en-AU"}, {"en", "en-GB"}, "en-GB"},       // en-GB is the closer variant outside the US
      {{"es-MX"}, {"es", "es-419"}, "es-419"},     // Latin American Spanish
      {{"es-AR"}, {"es-MX", "es-419"}, "es-419"},  // a tie goes to the paradigm locale
      {{"pt-AO"}, {"pt-BR", "pt-PT"}, "pt-PT"},
      {{"nb"}, {"en", "no"}, "no"},
      {{"af"}, {"en", "nl"}, "nl"},
      {{"sr-Latn"}, {"hr", "sr"}, "sr"},
      {{"fr", "de"}, {"de", "en"}, "de"},
      {{"fr-CA", "en"}, {"en", "fr"}, "fr"},  // a regional difference beats a later wish
      {{"!!", "de"}, {"de"}, "de"},           // invalid tags are skipped
      {{"en_us"}, {"EN"}, "EN"},              // the available tag as written
      {{"ja"}, {"en", "fr"}, ""},
      {{"zh-TW"}, {"zh-Hans"}, ""},  // another script is too far
      {{}, {"en"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(c.wanted, c.available), c.want)
        << (c.wanted.empty() ? "" : c.wanted[0]) << " among " << c.available.size();
  }
}

TEST(Match, DistancesFromTheTables) {
  EXPECT_EQ(internal::MatchDistance("en", "en-Latn-US"), 0);
  EXPECT_EQ(internal::MatchDistance("en-US", "en-GB"), 5);
  EXPECT_EQ(internal::MatchDistance("en-AU", "en-GB"), 3);
  EXPECT_EQ(internal::MatchDistance("sr-Latn", "sr-Cyrl"), 5);
  EXPECT_GE(internal::MatchDistance("ja", "en"), 80);
}

}  // namespace
}  // namespace weft::i18n
