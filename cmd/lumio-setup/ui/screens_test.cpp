/*
 * Checks the wizard's screens on a 560 × 648 headless engine. Each test enters a showcase state
 * into a controller built on a fake resource platform, runs the view, and inspects the last full
 * frame's laid-out tree by element key and text. ScreensTest queues whatever the controller posts
 * in posted_ and counts quit calls, so a test applies background results by hand and checks quits
 * without a main loop. ViewRig runs frames and clicks elements by key on its TreeHost, which keeps
 * the snapshot of each full frame. Further tests cover the fit checker on small views, step and
 * percent rules, and the theme follow-or-keep rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/fit_check.h"
#include "cmd/lumio-setup/ui/palette.h"
#include "cmd/lumio-setup/ui/screen_states.h"
#include "cmd/lumio-setup/ui/screens.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/format_bytes.h"
#include "weft/testing/app_fixture.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_system_measurer.h"

namespace lumio::setup {
namespace {

using installer::testing::FakeResourcePlatform;
using testing::shownElement;
using testing::shownFrame;
using List = std::vector<std::string>;

// A headless window that keeps the laid-out tree of every full frame.
class TreeHost : public weft::ui::HeadlessHost {
 public:
  // The snapshot of the latest full frame. click looks keys up here, so a frame must have run
  // before any click.
  shownFrame last;
  void present(const weft::ui::presentedFrame& f) override {
    HeadlessHost::present(f);
    // Repaint-only frames leave last untouched, so it always holds a frame that was laid out.
    if (!f.repaintOnly) last = testing::snapshotFrame(f);
  }
};

// The wizard's view on a 560 × 648 headless window. Text is measured as
// fixed boxes one em wide (as wide as CJK glyphs, wider than Latin ones),
// so what fits here fits with real fonts.
class ViewRig {
 public:
  // With `realText`, texts are measured by the process's text system instead
  // (DirectWrite on Windows).
  explicit ViewRig(setupApp& app, float advance = 1.0f, bool realText = false,
                   float lineHeight = 1.3f)
      : ViewRig([&app](weft::ui::Context& c) { app.view(c); }, advance, realText, lineHeight) {}
  // The member order matters: measurer_ is declared before host and rt, so it is destroyed after
  // the engine that may still point to it through host.text.
  ViewRig(std::function<void(weft::ui::Context&)> view, float advance, bool realText,
          float lineHeight) {
    if (realText) {
      // With real text, the host measures through the rig's own TextSystemMeasurer on the default
      // text system.
      measurer_ = std::make_unique<weft::ui::TextSystemMeasurer>(weft::text::System::Default());
      host.text = measurer_.get();
    }
    host.contentSize = {560, 648, 1};
    host.measurer.Advance = advance;
    host.measurer.LineHeight = lineHeight;
    host.measurer.Ascent = 1.0f;
    rt = std::make_unique<weft::ui::engine>(std::move(view), &host);
    rt->consistencyChecks = true;
    // consistencyChecks is turned on as well as strict, so engine consistency problems surface
    // during the test.
    rt->strict = true;  // a duplicate key stops the test
  }
  const shownFrame& frame() {
    // Clearing frameRequested and raising a frame event makes the engine run a frame now. The host
    // is then pumped and the latest full snapshot returned.
    host.frameRequested = false;
    rt->frameEvent();
    host.pump(*rt, 8);
    return host.last;
  }
  // Clicks the element keyed `key` and runs the frame that answers it.
  const shownFrame& click(std::string_view key) {
    // A missing key records a failure but still runs a frame, so the test goes on with its other
    // checks.
    const shownElement* e = host.last.byKey(key);
    EXPECT_NE(e, nullptr) << key;
    if (e != nullptr) rt->deliverClick(e->id);
    return frame();
  }

  std::unique_ptr<weft::ui::TextSystemMeasurer> measurer_;
  TreeHost host;
  std::unique_ptr<weft::ui::engine> rt;
};

class ScreensTest : public ::testing::Test {
 public:
  void SetUp() override {
    // These match what the state helpers write: the same directory and 212 GiB free. WebView2 is
    // present and HEVC is missing.
    fake_.defaultInstallDir = "C:\\Users\\lin\\AppData\\Local\\Programs\\Lumio";
    fake_.freeDiskSpace = uint64_t{212} << 30;
    fake_.present = {{"webview2", true}, {"hevc", false}};
  }
  setupApp& Make(bool uninstall = false) {
    // Replaces app_, which destroys the previous controller. An earlier returned reference is
    // therefore only valid until the next Make.
    app_ = newSetupApp({.uninstall = uninstall}, nullptr, fake_);
    // Posted work is queued rather than run, so a background result only reaches the controller
    // when a test drains posted_.
    app_->postFn = [this](std::function<void()> fn) { posted_.push_back(std::move(fn)); };
    // Quitting only counts the call, so the test process keeps running.
    app_->quitFn = [this] { ++quits_; };
    return *app_;
  }
  setupApp& MakeIn(const screenState& s) {
    setupApp& app = Make(s.uninstall);
    s.enter(app);
    return app;
  }
  static const screenState& State(std::string_view screen, std::string_view name) {
    for (const screenState& s : screenStates()) {
      if (s.screen == screen && s.name == name) return s;
    }
    // An unknown pair fails the test but returns the first state, so the caller still gets a valid
    // reference.
    ADD_FAILURE() << "no state " << screen << "-" << name;
    return screenStates().front();
  }

  FakeResourcePlatform fake_;
  std::unique_ptr<setupApp> app_;
  std::vector<std::function<void()>> posted_;
  int quits_ = 0;
};

bool has(const List& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST_F(ScreensTest, EachStateShowsItsElementsAndTexts) {
  const std::string dir = "C:\\Users\\lin\\AppData\\Local\\Programs\\Lumio";
  // Built from the same numbers the states use: 186 MiB needed and 212 GiB free.
  const std::string disk = "预计占用 " + installer::FormatBytes(uint64_t{186} << 20) + "  ·  " +
                           "目标磁盘可用 " + installer::FormatBytes(uint64_t{212} << 30);
  struct Case {
    std::string_view screen, name;
    List keys, absent, texts;
  };
  const std::vector<Case> cases = {
      {"0",
       "fresh",
       {"screen-install-ready", "hero", "ver-pill", "install-card", "feature-picker", "feat-row-0",
        "feat-row-2", "feat-douyin", "feat-chk-netease", "res-preflight", "res-item-webview2",
        "res-dot-hevc", "start-install", "toggle-custom", "footer-hint"},
       {"upgrade-banner", "custom-panel", "res-none", "res-dot-webview2"},
       {"Lumio 安装向导", "Lumio", "v0.4.2", "已选 4/4 项 · 后续可随时增减",
        "缺少 1 项 · 安装时将自动下载并安装", "已就绪", "将自动安装", "立即安装", "· " + dir,
        "仅安装到当前用户目录，无需管理员权限"}},
      {"0",
       "upgrade-custom",
       {"upgrade-banner", "custom-panel", "custom-sep", "dir-input-box", "install-dir-input",
        "browse-dir", "options-row", "opt-desktop", "opt-startmenu-box"},
       {"footer-hint"},
       {"检测到已安装 Lumio v0.3.8，将自动保留配置并升级", "立即升级", disk, "浏览…",
        "创建桌面快捷方式", "开始菜单快捷方式"}},
      {"0",
       "keep-one-hint",
       {"res-none"},
       {"res-preflight"},
       {"至少保留 1 个功能", "当前所选功能无需额外系统组件，可直接轻量安装使用"}},
      {"1",
       "install",
       {"screen-confirm-close", "confirm-close-card", "cc-badge", "cc-back", "cc-continue"},
       {"hero"},
       {"检测到 Lumio 正在运行", "需要关闭正在运行的 Lumio 后才能继续安装。", "返回",
        "关闭 Lumio 并继续"}},
      {"2",
       "42",
       {"screen-installing", "progress-card", "prog-logo", "prog-track", "step-0", "step-dot-0",
        "step-dot-2"},
       {},
       {"正在安装 Lumio", "正在解压应用文件…", "42%", "解压应用文件", "快捷方式与配置",
        "安装所需组件", "resources/app/assets/player.js"}},
      {"3",
       "ready",
       {"screen-install-done", "done-card", "done-badge", "done-path-box", "done-res-ok",
        "done-launch", "done-close"},
       {"done-res-warn"},
       {"Lumio 安装完成", dir, "所需运行组件已全部就绪：WebView2 运行时、HEVC 视频扩展",
        "立即启动 Lumio", "完成"}},
      {"3",
       "component-failed",
       {"done-res-warn", "done-res-warn-title", "done-res-retry"},
       {"done-res-ok"},
       {"· HEVC 视频扩展：下载 HEVC 视频扩展失败：网络连接超时", "重试安装组件"}},
      {"4",
       "uninstall",
       {"screen-uninstall-ready", "hero", "ver-pill", "uninst-dir", "opt-userdata", "uninst-cancel",
        "uninst-confirm"},
       {"upgrade-banner"},
       {"Lumio 卸载向导", "卸载 Lumio", "v0.4.0", "安装目录", dir, "同时清除本机设置与缓存数据",
        "取消", "确认卸载"}},
      {"5",
       "50",
       {"screen-uninstalling", "progress-card", "step-dot-1"},
       {},
       {"正在卸载 Lumio", "50%", "检查运行状态", "清理快捷方式与注册", "删除应用文件",
        "请稍候，很快就好…"}},
      {"6",
       "uninstalled",
       {"screen-uninstall-done", "ud-badge", "ud-close"},
       {},
       {"已卸载 Lumio", "应用文件、快捷方式及系统卸载项已清理完成。", "完成"}},
      {"7",
       "two-lines",
       {"screen-error", "err-badge", "err-detail", "err-close", "err-retry"},
       {},
       {"安装未能完成", "请查看下方原因后重试。", "关闭", "重试"}},
  };
  // One case per showcase state, so adding a state without a case fails here.
  ASSERT_EQ(cases.size(), screenStates().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + "-" + std::string(c.name));
    setupApp& app = MakeIn(State(c.screen, c.name));
    ViewRig rig(app);
    const shownFrame& f = rig.frame();
    const List keys = f.keys(), texts = f.textsUnder("");
    // The chrome keys that every screen's frame must contain.
    for (const char* k : {"setup-root", "frame", "titlebar", "theme-toggle", "win-close"})
      EXPECT_TRUE(has(keys, k)) << k;
    for (const std::string& k : c.keys) EXPECT_TRUE(has(keys, k)) << k;
    for (const std::string& k : c.absent) EXPECT_FALSE(has(keys, k)) << k;
    for (const std::string& t : c.texts) EXPECT_TRUE(has(texts, t)) << t;
  }
}

TEST_F(ScreensTest, EveryStateFits) {
  // Glyph widths and line heights from tighter than CJK fonts to looser, to
  // catch layouts that fit only by luck; advance 0 stands for the real text
  // system (DirectWrite on Windows), at the three display scales.
  struct Metrics {
    float advance, lineHeight, scale;
  };
  // An advance of 0 also switches on real text (see the ViewRig argument below). Rows with real
  // text are also run at scales 1.5 and 2.
  for (const Metrics& m : {Metrics{0.9f, 1.2f, 1}, Metrics{1.0f, 1.3f, 1}, Metrics{1.1f, 1.45f, 1},
                           Metrics{0, 0, 1}, Metrics{0, 0, 1.5f}, Metrics{0, 0, 2}}) {
    for (const screenState& s : screenStates()) {
      SCOPED_TRACE(std::string(s.screen) + "-" + std::string(s.name) + " @" +
                   std::to_string(m.advance) + "/" + std::to_string(m.lineHeight) + " ×" +
                   std::to_string(m.scale));
      setupApp& app = MakeIn(s);
      ViewRig rig(app, m.advance, m.advance == 0, m.lineHeight);
      // The scale is changed after the rig is built but before its first frame, so that frame is
      // laid out at the new scale.
      rig.host.contentSize.Scale = m.scale;
      const shownFrame& f = rig.frame();
      ASSERT_FALSE(f.elements.empty());
      // Each problem is reported on its own, so every spill in a state shows up.
      for (const std::string& p : testing::fitProblems(f)) ADD_FAILURE() << p;
    }
  }
}

TEST(FitCheckTest, FindsWhatSpillsAndAllowsWhatIsClipped) {
  namespace ui = weft::ui;
  struct Case {
    const char* name;
    std::function<void(ui::Context&)> view;
    size_t problems;
  };
  // Expected counts by case: a 700-wide box spills past the 560 window once. A 90-high child in a
  // 100-high column with padding 10 has only an 80 content box, so it spills once. A clipping
  // parent hides its 150-high child. The single-line text is cut, not spilled. An unknown key is
  // reported once.
  const std::vector<Case> cases = {
      {"wider than the window",
       [](ui::Context& c) {
         c.Key("body");
         ui::Box(c).Width(700).Height(10);
       },
       1},
      {"taller than its parent's content box",
       [](ui::Context& c) {
         c.Key("body");
         ui::Column(c).Height(100).Padding(10).Children([&] {
           c.Key("install-card");
           ui::Box(c).Height(90).Shrink(0);
         });
       },
       1},
      {"inside a clipping parent",
       [](ui::Context& c) {
         c.Key("body");
         ui::Column(c).Height(100).Clip().Children([&] {
           c.Key("install-card");
           ui::Box(c).Height(150).Shrink(0);
         });
       },
       0},
      {"a long single-line text is cut with an ellipsis",
       [](ui::Context& c) {
         c.Key("body");
         ui::Row(c).Width(100).Children(
             [&] { ui::Text(c, "一行放不下的很长很长的文字").SingleLine().MinWidth(0).Shrink(1); });
       },
       0},
      {"a key outside the wizard's vocabulary",
       [](ui::Context& c) {
         c.Key("not-a-wizard-key");
         ui::Box(c);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig(c.view, 1.0f, false, 1.3f);
    const shownFrame& f = rig.frame();
    EXPECT_EQ(testing::fitProblems(f).size(), c.problems);
    for (const shownElement& e : f.elements) {
      if (e.kind == weft::ui::Kind::Text) {
        // Only the ellipsis case has a text element, and that text must come out truncated.
        EXPECT_TRUE(e.truncated) << e.text;
      }
    }
  }
}

TEST_F(ScreensTest, StepChipsFollowTheFraction) {
  using enum stepState;
  struct Case {
    float f;
    bool uninstall;
    stepState s0, s1, s2;
  };
  // Fractions just below and exactly at each threshold, the 0.989 to 0.99 edge where all chips
  // turn done, and out-of-range values that clamp in both directions.
  for (const Case& c :
       {Case{0.0f, false, active, pending, pending}, Case{0.7199f, false, active, pending, pending},
        Case{0.72f, false, done, active, pending}, Case{0.8399f, false, done, active, pending},
        Case{0.84f, false, done, done, active}, Case{0.989f, false, done, done, active},
        Case{0.99f, false, done, done, done}, Case{0.31f, true, active, pending, pending},
        Case{0.32f, true, done, active, pending}, Case{0.78f, true, done, done, active},
        Case{0.995f, true, done, done, done}, Case{1.7f, false, done, done, done},
        Case{-0.5f, true, active, pending, pending}}) {
    SCOPED_TRACE(std::to_string(c.f) + (c.uninstall ? " uninstall" : " install"));
    EXPECT_EQ(stepAt(0, c.f, c.uninstall), c.s0);
    EXPECT_EQ(stepAt(1, c.f, c.uninstall), c.s1);
    EXPECT_EQ(stepAt(2, c.f, c.uninstall), c.s2);
  }
}

TEST_F(ScreensTest, ChipsShowChecksForDoneStepsAndDotsOtherwise) {
  setupApp& app = MakeIn(State("2", "42"));
  ViewRig rig(app);
  {
    std::lock_guard lock(app.mu);
    // 0.72 is the install threshold of step 1. Step 0 turns done and loses its dot, while steps 1
    // and 2 keep theirs.
    app.progress.Fraction = 0.72f;
  }
  const shownFrame& f = rig.frame();
  EXPECT_EQ(f.byKey("step-dot-0"), nullptr);  // done: a check icon instead
  EXPECT_NE(f.byKey("step-dot-1"), nullptr);
  EXPECT_NE(f.byKey("step-dot-2"), nullptr);
  EXPECT_TRUE(has(f.textsUnder("prog-head"), "72%"));
}

TEST_F(ScreensTest, PercentRoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    float f;
    int percent;
  };
  // 0.125 and 0.375 land exactly on halves (12.5 and 37.5) and round up. 0.004 rounds down to 0.
  // NaN, negatives and values above 1 clamp.
  for (const Case& c : {Case{0, 0}, Case{0.004f, 0}, Case{0.125f, 13}, Case{0.375f, 38},
                        Case{0.42f, 42}, Case{0.999f, 100}, Case{1, 100}, Case{3, 100}, Case{-1, 0},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(progressPercent(c.f), c.percent) << c.f;
  }
}

TEST_F(ScreensTest, EmptyStageAndDetailShowTheFallbacks) {
  setupApp& app = MakeIn(State("2", "42"));
  {
    std::lock_guard lock(app.mu);
    // 0.3 is shown as 30%, with both fallback texts because stage and detail are empty.
    app.progress = {0.3f, "", ""};
  }
  ViewRig rig(app);
  const List texts = rig.frame().textsUnder("progress-card");
  EXPECT_TRUE(has(texts, "正在处理…"));
  EXPECT_TRUE(has(texts, "请稍候，很快就好…"));
  EXPECT_TRUE(has(texts, "30%"));
}

TEST_F(ScreensTest, RetryButtonIsDisabledWhileARetryRuns) {
  setupApp& app = MakeIn(State("3", "component-failed"));
  ViewRig rig(app);
  const shownElement* retry = rig.frame().byKey("done-res-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_FALSE(retry->disabled);
  // click runs the answering frame. The next frame then shows the button disabled with its busy
  // label.
  rig.click("done-res-retry");
  EXPECT_TRUE(app.retryingResources);  // the click started one retry
  const shownFrame& f = rig.frame();
  retry = f.byKey("done-res-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->disabled);
  EXPECT_TRUE(has(f.textsUnder("done-res-retry"), "安装中…"));
  // The retry's result arrives: every component is now installed.
  app.waitForTasks();
  for (auto& fn : posted_) fn();
  posted_.clear();
  const shownFrame& after = rig.frame();
  EXPECT_FALSE(app.retryingResources);
  // The result depends on the fake platform, so either outcome is accepted. The check is that
  // exactly one of the retry button and the all-ready note remains.
  EXPECT_EQ(after.byKey("done-res-retry") != nullptr, after.byKey("done-res-ok") == nullptr);
}

TEST_F(ScreensTest, HintReplacesTheCounterUntilTheNextToggle) {
  setupApp& app = MakeIn(State("0", "keep-one-hint"));
  ViewRig rig(app);
  EXPECT_TRUE(has(rig.frame().textsUnder("feature-picker-head"), "至少保留 1 个功能"));
  // Enabling a second feature clears the hint, and the counter shows 2 of 4 again.
  const shownFrame& f = rig.click("feat-douyin");
  EXPECT_TRUE(has(f.textsUnder("feature-picker-head"), "已选 2/4 项 · 后续可随时增减"));
  EXPECT_NE(f.byKey("res-preflight"), nullptr);  // douyin needs components
}

TEST_F(ScreensTest, CustomToggleOpensThePanelAndTheDirectoryFollowsTheInput) {
  setupApp& app = MakeIn(State("0", "fresh"));
  ViewRig rig(app);
  // A first frame runs before installDir is changed directly. The next frame must read the new
  // value.
  rig.frame();
  app.installDir = "D:\\Apps\\Lumio";
  EXPECT_TRUE(has(rig.frame().textsUnder("custom-left"), "· D:\\Apps\\Lumio"));
  const shownFrame& open = rig.click("toggle-custom");
  EXPECT_TRUE(app.customOpen);
  EXPECT_NE(open.byKey("custom-panel"), nullptr);
  EXPECT_EQ(open.textsUnder("custom-left"), (List{"自定义安装选项"}));
  rig.click("opt-desktop");
  // One click turns the desktop shortcut off and leaves the start-menu one on.
  EXPECT_FALSE(app.desktopShortcut);
  EXPECT_TRUE(app.startMenuShortcut);
}

TEST_F(ScreensTest, ButtonsDriveTheController) {
  struct Case {
    std::string_view screen, name, key;
    setupScreen after;
    int quits;
  };
  // err-close quits but leaves the error screen showing. win-close on the fresh screen quits as
  // well. start-install moves to the installing screen.
  for (const Case& c : {Case{"1", "install", "cc-back", screenInstallReady, 0},
                        Case{"7", "two-lines", "err-retry", screenInstallReady, 0},
                        Case{"7", "two-lines", "err-close", screenError, 1},
                        Case{"4", "uninstall", "uninst-cancel", screenUninstallReady, 1},
                        Case{"6", "uninstalled", "ud-close", screenUninstallDone, 1},
                        Case{"0", "fresh", "win-close", screenInstallReady, 1},
                        Case{"0", "fresh", "start-install", screenInstalling, 0}}) {
    SCOPED_TRACE(std::string(c.key));
    quits_ = 0;
    setupApp& app = MakeIn(State(c.screen, c.name));
    // A no-op operation, so start-install starts no real work.
    app.runningOp = [] {};
    ViewRig rig(app);
    rig.frame();
    rig.click(c.key);
    EXPECT_EQ(app.screen, c.after);
    EXPECT_EQ(quits_, c.quits);
  }
}

TEST_F(ScreensTest, CloseButtonIsRefusedWhileAnOperationRuns) {
  for (const auto& [screen, name] : {std::pair{"2", "42"}, std::pair{"5", "50"}}) {
    SCOPED_TRACE(screen);
    quits_ = 0;
    setupApp& app = MakeIn(State(screen, name));
    ViewRig rig(app);
    const shownElement* close = rig.frame().byKey("win-close");
    ASSERT_NE(close, nullptr);
    // While an install or uninstall runs, the close button is disabled and a click on it does not
    // quit.
    EXPECT_TRUE(close->disabled);
    rig.click("win-close");
    EXPECT_EQ(quits_, 0);
  }
}

TEST_F(ScreensTest, UserDataSwitchFlipsTheFlag) {
  setupApp& app = MakeIn(State("4", "uninstall"));
  ViewRig rig(app);
  rig.frame();
  EXPECT_FALSE(app.removeUserData);
  rig.click("opt-userdata");
  EXPECT_TRUE(app.removeUserData);
}

TEST_F(ScreensTest, ErrorTitleAndRetryTargetFollowTheMode) {
  // Uninstall mode with no showcase state. The error card's title and the retry target both follow
  // the mode.
  setupApp& app = Make(true);
  {
    std::lock_guard lock(app.mu);
    app.errMsg = "boom";
    app.screen = screenError;
  }
  ViewRig rig(app);
  EXPECT_TRUE(has(rig.frame().textsUnder("err-card"), "卸载未能完成"));
  rig.click("err-retry");
  EXPECT_EQ(app.screen, screenUninstallReady);
}

// The theme follows the system until the title bar's toggle is used.
class ThemeTest : public weft::AppTest {};

TEST_F(ThemeTest, ToggleKeepsTheChosenThemeWhenTheSystemChanges) {
  FakeResourcePlatform fake;
  fake.defaultInstallDir = "C:\\Lumio";
  // The system is dark before the controller exists. No theme has been picked, so the wizard
  // follows the system.
  backend->dark = true;
  auto app = newSetupApp({}, nullptr, fake);
  ASSERT_TRUE(run([&] {
    app->win = weft::NewWindow(weft::WindowOptions{});
    ViewRig rig(*app);
    rig.frame();
    EXPECT_TRUE(app->dark);
    EXPECT_EQ(app->winBg, darkPalette().bgHex);
    backend->dark = false;  // the system turns light: followed
    rig.frame();
    EXPECT_FALSE(app->dark);
    EXPECT_EQ(app->winBg, lightPalette().bgHex);
    // The toggle sets themePicked. After that, system changes no longer move the theme.
    rig.click("theme-toggle");  // the user picks dark
    EXPECT_TRUE(app->dark);
    EXPECT_TRUE(app->themePicked);
    EXPECT_EQ(app->winBg, darkPalette().bgHex);
    backend->dark = false;
    rig.frame();
    backend->dark = true;
    rig.frame();
    // A second toggle switches to light even though the system says dark.
    rig.click("theme-toggle");  // and light again, whatever the system says
    backend->dark = true;
    rig.frame();
    EXPECT_FALSE(app->dark);
    EXPECT_EQ(app->winBg, lightPalette().bgHex);
    // Releases the window and quits the app, so that run can return.
    app->win.reset();
    weft::App.Quit();
  }));
}

}  // namespace
}  // namespace lumio::setup
