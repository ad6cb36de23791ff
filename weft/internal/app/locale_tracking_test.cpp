/*
 * Checks locale tracking end to end on the test backend. A catalog that declares only zh-Hans,
 * with the system preferring zh-CN, makes the dialog texts Chinese. A window's content receives
 * the resolved locale, the region's first weekday, its 23-hour cycle and a left-to-right
 * direction. A simulated locale change must then reach the content's LocaleChanged callback
 * exactly once before the queued quit ends the run.
 */
#include "weft/internal/app/locale_tracking.h"

#include <gtest/gtest.h>

#include "weft/i18n/catalog.h"
#include "weft/i18n/file_system.h"
#include "weft/internal/app/conn.h"
#include "weft/testing/app_fixture.h"
#include "weft/window.h"

namespace weft {
namespace {

using LocaleTest = AppTest;

// The setup declares only Simplified Chinese; the platform's dialogs then
// speak it too.
TEST_F(LocaleTest, ResolvedAtStartAndHandedToDialogsAndContents) {
  static const i18n::EmbeddedFile files[] = {{"zh-Hans.json", R"({"title": "安装"})"}};
  auto catalog = i18n::NewCatalog(i18n::EmbeddedFS(files), "zh-Hans");
  ASSERT_TRUE(catalog) << catalog.error().Message();
  i18n::Register(*catalog);
  backend->languages = {"zh-CN", "en-US"};
  backend->region = {"zh-CN", 1, 23};

  struct localeContent : Content {
    void AttachContent(const std::shared_ptr<Conn>& c) override { conn = c; }
    std::shared_ptr<Conn> conn;
  };
  auto content = std::make_shared<localeContent>();
  int localeChanges = 0;
  ASSERT_TRUE(run([&] {
    // The dialog texts are already set when the run callback starts, so start-up tracking has run
    // by then.
    EXPECT_EQ(backend->texts.NotAFolder, "无法选择此位置。请改为选择文件夹。");
    EXPECT_EQ(backend->texts.Ok, "好");
    WindowOptions o;
    o.Content = content;
    NewWindow(o);
    auto& c = *content->conn;
    EXPECT_EQ(c.Locale(), "zh-Hans");
    EXPECT_EQ(c.Region().FirstWeekday, 1);
    EXPECT_EQ(c.Region().HourCycle, 23);
    EXPECT_FALSE(c.RightToLeft());
    c.LocaleChanged = [&] { ++localeChanges; };
    backend->SimulateLocaleChange();
    backend->SendToMain([] { App.Quit(); });
  }));
  EXPECT_EQ(localeChanges, 1);
}

}  // namespace
}  // namespace weft
