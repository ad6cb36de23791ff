/*
 * Tests the framework catalog: its namespace and languages, a set of English and Chinese texts
 * including zh-CN resolving to zh-Hans, that every message in both embedded files parses and that
 * every English key is translated, and how a registered application catalog's "weft." keys
 * override it. The fixture resets the registry before and after each test so a registered
 * application catalog never leaks into the next one.
 */
#include "weft/i18n/framework.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "weft/i18n/embedded_framework.h"
#include "weft/i18n/message.h"
#include "weft/i18n/test_files.h"

namespace weft::i18n {
namespace {

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { internal::ResetRegistryForTesting(); }
  void TearDown() override { internal::ResetRegistryForTesting(); }
};

TEST_F(FrameworkTest, EnglishSourceAndChineseTranslation) {
  EXPECT_EQ(Framework()->Namespace(), "weft");
  EXPECT_EQ(Framework()->Langs(), (std::vector<std::string>{"en", "zh-Hans"}));
  struct Case {
    const char* key;
    const char* en;
    const char* zh;
  } cases[] = {
      {"undo", "Undo", "撤销"},
      {"cut", "Cut", "剪切"},
      {"copy", "Copy", "复制"},
      {"paste", "Paste", "粘贴"},
      {"delete", "Delete", "删除"},
      {"selectAll", "Select All", "全选"},
      {"ok", "OK", "好"},
      {"notAFolder", "This location can’t be chosen. Choose a folder instead.",
       "无法选择此位置。请改为选择文件夹。"},
      {"cancel", "Cancel", "取消"},
      {"open", "Open", "打开"},
      {"save", "Save", "保存"},
      {"selectFolder", "Select Folder", "选择文件夹"},
      {"desktopShortcut", "Create a desktop shortcut", "创建桌面快捷方式"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Framework()->Format("en", c.key), c.en) << c.key;
    EXPECT_EQ(Framework()->Format("zh-Hans", c.key), c.zh) << c.key;
    // zh-CN is not one of the catalog's languages; it has to be matched to zh-Hans.
    EXPECT_EQ(Framework()->Format("zh-CN", c.key), c.zh) << c.key;
  }
  EXPECT_EQ(Framework()->Format("en", "menuAbout", {{"app", "Lumio"}}), "About Lumio");
  EXPECT_EQ(Framework()->Format("zh-Hans", "menuAbout", {{"app", "Lumio"}}), "关于Lumio");
  EXPECT_EQ(Framework()->Format("en", "untitledNumbered", {{"n", 12345}}), "Untitled 12345");
  // With total 1 the message selects the singular "match".
  EXPECT_EQ(Framework()->Format("en", "matches", {{"current", 1}, {"total", 1}}), "1 of 1 match");
}

// Every message of both files parses (an invalid one would silently fall
// back to English or to its key) and every English key is translated.
TEST_F(FrameworkTest, EveryMessageParsesAndIsTranslated) {
  // Each embedded set must hold exactly one JSON file; the lambda parses that file's data.
  auto load = [](std::span<const EmbeddedFile> files) {
    EXPECT_EQ(files.size(), 1u);
    return nlohmann::json::parse(files[0].data);
  };
  nlohmann::json en = load(internal::FrameworkSourceFiles());
  nlohmann::json zh = load(internal::FrameworkTranslationFiles());
  // A floor on the entry count so an almost empty source file fails the test.
  EXPECT_GE(en.size(), 100u);
  for (const nlohmann::json* file : {&en, &zh}) {
    for (auto& [key, value] : file->items()) {
      // Keys starting with "@" are metadata such as "@@locale", not messages, so they are not
      // parsed.
      if (key.starts_with("@")) continue;
      auto m = ParseMessage(value.get<std::string>());
      EXPECT_TRUE(m) << key << ": " << (m ? "" : m.error().Text());
    }
  }
  // Checked in one direction only: Chinese keys absent from the English file are not reported.
  for (auto& [key, value] : en.items()) EXPECT_TRUE(zh.contains(key)) << key;
  EXPECT_TRUE(zh.contains("@@locale"));
}

TEST_F(FrameworkTest, ApplicationOverridesAndFallback) {
  // Without an application catalog: Chinese in zh-Hans, English elsewhere.
  EXPECT_EQ(Framework()->Format("zh-Hans", "desktopShortcut"), "创建桌面快捷方式");
  EXPECT_EQ(Framework()->Format("fr", "desktopShortcut"), "Create a desktop shortcut");
  EXPECT_EQ(Framework()->Format("fr", "noSuchKey"), "noSuchKey");

  auto app = NewCatalog(
      testing::Files({{"zh-Hans.json", R"({"weft.desktopShortcut": "应用自己的文字"})"}}),
      "zh-Hans");
  ASSERT_TRUE(app);
  Register(*app);
  EXPECT_EQ(Framework()->Format("zh-Hans", "desktopShortcut"), "应用自己的文字");
  EXPECT_EQ(Framework()->Format("zh-Hans", "ok"), "好");  // not overridden
  // The application's language comes before the framework's English.
  EXPECT_EQ(Framework()->Format("fr", "desktopShortcut"), "应用自己的文字");
  EXPECT_EQ(Framework()->Format("fr", "ok"), "好");
  // en still has an exact match among the framework's languages, so it stays English.
  EXPECT_EQ(Framework()->Format("en", "ok"), "OK");
}

}  // namespace
}  // namespace weft::i18n
