/*
 * Checks that the embedded catalog holds one zh-Hans file with the shortcut text. Registering it
 * through Init, even twice, makes zh-Hans the only language, chosen over English and German
 * preferences, with the framework's own texts translated.
 */
#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "weft/i18n/framework.h"
#include "weft/i18n/locale.h"

namespace lumio::locales {
namespace {

TEST(SetupCatalog, OneChineseFileWithTheShortcutText) {
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files()[0].name, "zh-Hans.json");
  auto catalog = NewSetupCatalog();
  ASSERT_TRUE(catalog) << catalog.error().Message();
  EXPECT_EQ((*catalog)->Source(), "zh-Hans");
  EXPECT_EQ((*catalog)->Langs(), (std::vector<std::string>{"zh-Hans"}));
  EXPECT_EQ((*catalog)->Format("zh-Hans", "weft.desktopShortcut"), "创建桌面快捷方式");
}

TEST(SetupCatalog, MakesChineseTheApplicationLanguage) {
  Init();
  Init();  // registering again changes nothing
  EXPECT_EQ(weft::i18n::Languages(), (std::vector<std::string>{"zh-Hans"}));
  weft::i18n::LocaleInputs in;
  in.preferred = {"en-US", "de-DE"};
  weft::i18n::LocaleState state = weft::i18n::ResolveLocale(in);
  EXPECT_EQ(state.locale, "zh-Hans");
  weft::i18n::SetLocaleState(state);
  EXPECT_EQ(weft::i18n::Text("desktopShortcut"), "创建桌面快捷方式");
  EXPECT_EQ(weft::i18n::Text("ok"), "好");
  EXPECT_EQ(weft::i18n::Text("selectFolder"), "选择文件夹");
  // Every framework text has a translation in the registered languages.
  EXPECT_TRUE(weft::i18n::FrameworkTranslationWarnings(weft::i18n::Languages()).empty());
}

}  // namespace
}  // namespace lumio::locales
