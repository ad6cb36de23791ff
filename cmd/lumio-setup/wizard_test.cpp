/*
 * Tests the wizard against the toolkit's test backend from weft::AppTest and a FakePlatform, with
 * no real window or disk. Each test hands run() a closure that executes on the main thread once
 * the application is ready, and the loop ends either through App.Quit or when the last window
 * closes. The cases cover the window preset and the system theme, refusing to close while an
 * operation runs, the starting screen for each mode and bundle, post() hopping to the main thread,
 * and the folder dialog behind browseDir.
 */
#include "cmd/lumio-setup/wizard.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/installer/fake_platform.h"
#include "weft/main_loop.h"
#include "weft/testing/app_fixture.h"

namespace lumio::setup {
namespace {

using installer::testing::FakePlatform;

class WizardTest : public weft::AppTest {
 public:
  void SetUp() override {
    weft::AppTest::SetUp();
    fake_.defaultInstallDir = "/tmp/lumio-wizard-test";
    fake_.freeDiskSpace = 1;
  }
  // Expects exactly one backend window, since each test opens only the wizard's, and returns it.
  weft::platform::TestWindow& OnlyWindow() {
    EXPECT_EQ(backend->windows.size(), 1u);
    return *backend->windows.front();
  }
  // Ends the main loop from another thread once `app`'s tasks are done.
  std::thread QuitAfterTasks(setupApp& app) {
    return std::thread([&app] {
      app.waitForTasks();
      weft::onMain([] { weft::App.Quit(); });
    });
  }
  FakePlatform fake_;
};

TEST_F(WizardTest, ReadyOpensThePresetWindowInTheSystemTheme) {
  struct Case {
    bool uninstall, dark;
    const char* title;
    weft::platform::Rgba background;
  };
  // The expected backgrounds are wizardBackground's hex strings as opaque RGBA: "#090b10" dark
  // becomes {0x09, 0x0b, 0x10, 0xff}.
  for (const Case& c : {Case{false, true, "Lumio 安装程序", {0x09, 0x0b, 0x10, 0xff}},
                        Case{true, false, "Lumio 卸载程序", {0xf3, 0xf5, 0xfa, 0xff}}}) {
    SCOPED_TRACE(c.title);
    // A fresh backend for each case, so OnlyWindow does not see the previous case's window.
    TearDown();
    SetUp();
    // onWizardReady reads the system theme, which this backend flag stands in for.
    backend->dark = c.dark;
    auto app = newSetupApp({.uninstall = c.uninstall}, nullptr, fake_);
    ASSERT_TRUE(run([&] {
      onWizardReady(*app);
      EXPECT_EQ(app->dark, c.dark);
      EXPECT_NE(app->win, nullptr);
      const weft::platform::WindowOptions& o = OnlyWindow().options;
      EXPECT_EQ(o.Title, c.title);
      EXPECT_EQ(o.Width, 560);
      EXPECT_EQ(o.Height, 648);
      EXPECT_EQ(o.TitleBarStyle, "hidden");
      EXPECT_EQ(o.TitleBarHeight, 44);
      EXPECT_TRUE(o.HideWindowButtons);
      // DisableResize, DisableMaximize and DisableFullScreen in the preset come out as false
      // Resizable, Maximizable and Fullscreenable.
      EXPECT_FALSE(o.Resizable || o.Maximizable || o.Fullscreenable);
      EXPECT_TRUE(o.Minimizable && o.Closable && o.Movable);
      EXPECT_FALSE(o.Frameless || o.Transparent || o.AlwaysOnTop);
      EXPECT_EQ(o.MinWidth + o.MinHeight + o.MaxWidth + o.MaxHeight, 0);
      ASSERT_TRUE(o.Background.has_value());
      EXPECT_EQ(*o.Background, c.background);
      weft::App.Quit();
    }));
  }
}

TEST_F(WizardTest, WindowRefusesToCloseWhileAnOperationRuns) {
  auto app = newSetupApp({}, nullptr, fake_);
  ASSERT_TRUE(run([&] {
    onWizardReady(*app);
    for (setupScreen busy : {screenInstalling, screenUninstalling}) {
      app->screen = busy;
      // The OnClose handler from onWizardReady calls PreventDefault while isBusy() holds, so the
      // simulated close is ignored.
      OnlyWindow().UserClose();
      EXPECT_FALSE(app->win->IsClosed());
      app->quit();  // the quit sequence's close is refused too
      EXPECT_FALSE(app->win->IsClosed());
    }
    app->screen = screenInstallDone;
    OnlyWindow().UserClose();  // closes, and the last window closed ends the loop
  }));
  EXPECT_TRUE(app->win->IsClosed());
  // Only the final close on screenInstallDone gets through; the two refused attempts per busy
  // screen are not counted.
  EXPECT_EQ(backend->windowsClosed, 1);
}

TEST_F(WizardTest, StartsOnTheScreenOfItsMode) {
  installer::Bundle bundle;
  bundle.Meta.Version = "0.4.2";
  struct Case {
    bool uninstall;
    const installer::Bundle* bundle;
    setupScreen screen;
    const char* errMsg;
  };
  for (const Case& c :
       {Case{false, &bundle, screenInstallReady, ""}, Case{true, nullptr, screenUninstallReady, ""},
        Case{false, nullptr, screenError, "当前程序不包含安装数据包，请运行正式安装包。"}}) {
    SCOPED_TRACE(c.screen);
    auto app = newWizardController({.uninstall = c.uninstall}, c.bundle, fake_);
    EXPECT_EQ(app->screen, c.screen);
    EXPECT_EQ(app->errMsg, c.errMsg);
  }
}

TEST_F(WizardTest, PostFromATaskRunsOnTheMainThread) {
  auto app = newSetupApp({}, nullptr, fake_);
  std::thread::id mainThread, ranOn;
  std::thread worker;
  ASSERT_TRUE(run([&] {
    onWizardReady(*app);
    mainThread = std::this_thread::get_id();
    worker = std::thread([&] {
      // Called off the main thread, post blocks until the closure has run on the main thread,
      // which is why the check just below already sees ranOn set.
      app->post([&] { ranOn = std::this_thread::get_id(); });
      // post waits until the closure has run.
      EXPECT_EQ(ranOn, mainThread);
      weft::onMain([] { weft::App.Quit(); });
    });
  }));
  worker.join();
  EXPECT_EQ(ranOn, mainThread);
}

TEST_F(WizardTest, BrowseOpensAFolderDialogAndTakesOnlyAPickedFolder) {
  struct Case {
    std::vector<std::string> answer;
    std::string wantDir;
  };
  // A picked folder is taken. An empty answer (cancelled) and a whitespace-only one both leave the
  // default directory in place.
  for (const Case& c :
       {Case{{"/picked/Lumio"}, "/picked/Lumio"}, Case{{}, "/tmp/lumio-wizard-test"},  // cancelled
        Case{{"   "}, "/tmp/lumio-wizard-test"}}) {
    SCOPED_TRACE(c.wantDir);
    TearDown();
    SetUp();
    weft::platform::OpenDialogOptions seen;
    backend->dialog = [&](weft::platform::Window*, const weft::platform::OpenDialogOptions& o,
                          weft::platform::OpenDialogCallback done) {
      seen = o;
      // The fake dialog answers later on the main thread, as a real one does, so browseDir returns
      // before the answer arrives.
      backend->SendToMain([done, answer = c.answer] { done(answer, base::Error()); });
    };
    auto app = newSetupApp({}, nullptr, fake_);
    std::thread waiter;
    ASSERT_TRUE(run([&] {
      onWizardReady(*app);
      app->browseDir();
      waiter = QuitAfterTasks(*app);
    }));
    waiter.join();
    EXPECT_EQ(seen.Title, "选择 Lumio 安装目录");
    EXPECT_EQ(seen.DefaultPath, "/tmp/lumio-wizard-test");
    EXPECT_TRUE(seen.OpenDirectories && seen.CreateDirectories);
    EXPECT_FALSE(seen.OpenFiles || seen.Multiple);
    EXPECT_EQ(app->installDir, c.wantDir);
    // The probed directory follows installDir in each case, including the cases where it stays at
    // the default.
    EXPECT_EQ(app->lastProbedDir, c.wantDir);
  }
}

}  // namespace
}  // namespace lumio::setup
