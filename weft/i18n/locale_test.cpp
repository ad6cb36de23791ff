/*
 * Tests locale resolution and publication: a lone registered Chinese catalog decides the locale,
 * the order forced, saved, preferred is honoured with trimming, pseudo locales and invalid values,
 * English is the last resort, the published state drives Text, and warnings are raised only for
 * languages the framework cannot match.
 */
#include "weft/i18n/locale.h"

#include <gtest/gtest.h>

#include "weft/i18n/catalog.h"
#include "weft/i18n/framework.h"
#include "weft/i18n/test_files.h"

namespace weft::i18n {
namespace {

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { internal::ResetRegistryForTesting(); }
  void TearDown() override {
    internal::ResetRegistryForTesting();
    // Removes the default-locale hook that SetLocaleState installs, so later tests format without
    // a published locale.
    SetLocaleFunc(nullptr);
  }
};

TEST_F(LocaleTest, OnlyChineseCatalogDecidesTheLocale) {
  auto cat = NewCatalog(
      testing::Files({{"zh-Hans.json", R"({"weft.desktopShortcut": "创建桌面快捷方式"})"}}),
      "zh-Hans");
  ASSERT_TRUE(cat);
  Register(*cat);
  // zh-Hans is the only available language, so it wins either as the match or as the
  // first-available fallback.
  for (auto preferred : std::vector<std::vector<std::string>>{
           {}, {"en-US"}, {"fr-FR", "de"}, {"zh-TW"}, {"ja-JP", "en"}}) {
    LocaleInputs in;
    in.preferred = preferred;
    EXPECT_EQ(ResolveLocale(in).locale, "zh-Hans") << preferred.size();
  }
}

TEST_F(LocaleTest, ForcedSavedAndPreferredLanguages) {
  struct Case {
    const char* forced;
    const char* saved;
    std::vector<std::string> preferred;
    const char* want;
  } cases[] = {
      {"", "", {"fr-CA", "en"}, "fr"},
      {" de-AT ", "", {"fr"}, "de"},     // WEFT_LOCALE wins, trimmed and matched
      {"", "de", {"fr"}, "de"},          // then the saved choice
      {"en-XA", "", {"fr"}, "en-XA"},    // a forced pseudo locale as is
      {"not a tag!", "", {"fr"}, "fr"},  // an invalid forced value is ignored
      {"ja", "", {"ko"}, "en"},          // nothing matches: the first available
      {"", "", {"EN_gb"}, "en"},
  };
  for (const auto& c : cases) {
    LocaleInputs in;
    in.forced = c.forced;
    in.saved = c.saved;
    in.preferred = c.preferred;
    in.app_langs = {"en", "de", "fr"};
    EXPECT_EQ(ResolveLocale(in).locale, c.want) << c.forced << "/" << c.saved;
  }
}

TEST_F(LocaleTest, FallsBackToEnglishWithoutLanguages) {
  LocaleInputs in;
  // With no application languages and no registered catalog the result falls back to "en", while
  // the preferred list and the region are copied through.
  in.preferred = {"de"};
  in.region.first_weekday = 1;
  LocaleState s = ResolveLocale(in);
  EXPECT_EQ(s.locale, "en");
  EXPECT_EQ(s.preferred, (std::vector<std::string>{"de"}));
  EXPECT_EQ(s.region.first_weekday, 1);
}

TEST_F(LocaleTest, PublishedStateIsTheDefaultLocale) {
  LocaleState s;
  s.locale = "zh-Hans";
  SetLocaleState(s);
  EXPECT_EQ(CurrentLocale(), "zh-Hans");
  // Text formats with the empty locale, which now resolves to the published zh-Hans.
  EXPECT_EQ(Text("ok"), "好");
  s.locale = "en";
  SetLocaleState(s);
  EXPECT_EQ(Text("ok"), "OK");
}

TEST_F(LocaleTest, WarnsForLanguagesTheFrameworkLacks) {
  // zh-Hans is translated, en-GB matches en and en-XA is a pseudo locale, so only fr is warned
  // about.
  auto w = FrameworkTranslationWarnings({"zh-Hans", "en-GB", "fr", "en-XA"});
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("fr"), std::string::npos);
  EXPECT_NE(w[0].find("\"weft.\""), std::string::npos);
}

}  // namespace
}  // namespace weft::i18n
