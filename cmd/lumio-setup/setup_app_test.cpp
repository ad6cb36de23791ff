/*
 * Tests the wizard controller against a fake platform, a temporary directory and a real bundle
 * file built from a two-entry tar. ControllerTest sets postFn so that closures posted by
 * background tasks are queued and then run on the test thread by PumpUntil, in place of the main
 * loop. It also sets quitFn so that quitting only adds to a counter. The config environment
 * variables point the settings file into the temp directory, and runningExecutablePath is swapped
 * in SetUp and restored in TearDown. The cases cover start values, toggling modes, disk probes,
 * folder picking, install, uninstall, the running-app prompt, resource retry and launch.
 */
#include "cmd/lumio-setup/setup_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/bundle.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/settings.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::setup {
namespace {

using installer::testing::FakeResourcePlatform;
using installer::testing::TarEntry;
using installer::testing::TempDir;
using List = std::vector<std::string>;

// The feature table's order, which is the order selectedFeatures returns when every mode is
// enabled.
const List kAllModes = {"douyin", "hongguo", "bilibili", "netease"};

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  // The old value is read before Setenv overwrites it, and the destructor writes it back.
  ScopedEnv(std::string name, const std::string& value)
      : name_(std::move(name)), old_(base::Getenv(name_)) {
    EXPECT_TRUE(base::Setenv(name_, value));
  }
  ~ScopedEnv() { (void)base::Setenv(name_, old_); }

 private:
  std::string name_, old_;
};

// Drives a controller the way the wizard's main thread does: closures that
// background tasks post are queued and run on the test's thread.
class ControllerTest : public ::testing::Test {
 public:
  void SetUp() override {
    savedExe_ = installer::runningExecutablePath;
    // The executable path is fixed here, so the engine never sees the test binary's real path.
    installer::runningExecutablePath = [] { return base::Result<std::string>("/nowhere/x.exe"); };
    fake_.defaultInstallDir = dir();
    fake_.desktopShortcutPath = tmp_.Join("Desktop/Lumio.lnk");
    fake_.startMenuShortcutPath = tmp_.Join("Programs/Lumio.lnk");
    // 123 shifted left by 30 is 123 GiB (132070244352 bytes), the figure FreshStartDefaults
    // expects.
    fake_.freeDiskSpace = uint64_t{123} << 30;
    // webview2 is already present and hevc is not, so an install reports one outcome marked
    // Already and one new install.
    fake_.present = {{"webview2", true}, {"hevc", false}};
  }
  void TearDown() override {
    // The controller goes first: its destructor cancels and joins the tasks, so no task can call
    // the hook after it is restored.
    app_.reset();
    installer::runningExecutablePath = savedExe_;
  }

  std::string dir() const { return tmp_.Join("Lumio"); }
  std::string settingsPath() const {
    return base::path::Join({tmp_.path(), "config", "Lumio", "settings.json"});
  }

  installer::Bundle MakeBundle(std::string version = "2.1.0") {
    std::vector<TarEntry> entries = {{.name = "Lumio.exe", .data = "exe", .mode = 0755},
                                     {.name = "res/app.js", .data = "js"}};
    installer::Metadata meta = installer::testing::MetadataFor(entries);
    meta.Version = std::move(version);
    const std::string path = tmp_.Join("setup.exe");
    EXPECT_TRUE(installer::testing::WriteBundleFile(
        path, "MZ", installer::testing::ZstdCompress(installer::testing::BuildTar(entries)), meta));
    return *installer::OpenBundle(path);
  }

  setupApp& Make(const CLIArgs& args = {}, const installer::Bundle* bundle = nullptr) {
    // Replacing app_ destroys any earlier controller, which waits for its tasks first.
    app_ = newSetupApp(args, bundle, fake_);
    app_->postFn = [this](std::function<void()> fn) {
      std::lock_guard lock(qmu_);
      queue_.push_back(std::move(fn));
      qcv_.notify_all();
    };
    app_->quitFn = [this] { ++quits_; };
    return *app_;
  }

  // Runs posted closures until `done` holds (checked between closures).
  void PumpUntil(const std::function<bool()>& done) {
    // One 30-second deadline covers the whole pump, not each closure. On timeout, ASSERT_TRUE
    // returns from PumpUntil and fails the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // done is checked before each closure, so closures posted after the target state may stay
    // queued.
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(qmu_);
        ASSERT_TRUE(qcv_.wait_until(lock, deadline, [this] { return !queue_.empty(); }))
            << "timed out waiting for the controller";
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  void PumpUntilScreen(setupScreen s) {
    PumpUntil([&] {
      std::lock_guard lock(app_->mu);
      return app_->screen == s;
    });
  }
  setupScreen Screen() {
    std::lock_guard lock(app_->mu);
    return app_->screen;
  }

  TempDir tmp_;
  // Members are built in declaration order, so tmp_ exists before these Join calls. Both variables
  // point at the same config directory, so settingsPath() matches the settings path on either
  // platform style.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", tmp_.Join("config")};
  ScopedEnv appData_{"APPDATA", tmp_.Join("config")};
  FakeResourcePlatform fake_;
  std::unique_ptr<setupApp> app_;
  int quits_ = 0;

 private:
  std::function<base::Result<std::string>()> savedExe_;
  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<std::function<void()>> queue_;
};

TEST_F(ControllerTest, FreshStartDefaults) {
  // An empty bundle version must fall back to the fixed version string.
  installer::Bundle b = MakeBundle("");
  setupApp& a = Make({}, &b);
  EXPECT_EQ(a.screen, screenInstallReady);
  EXPECT_EQ(a.version, "0.4.0");
  EXPECT_EQ(a.installDir, dir());
  EXPECT_EQ(a.selectedFeatures(), kAllModes);
  EXPECT_EQ(a.settingsPath, settingsPath());
  EXPECT_TRUE(a.desktopShortcut && a.startMenuShortcut && a.launchAfter);
  EXPECT_FALSE(a.removeUserData || a.customOpen);
  EXPECT_EQ(a.resourceInstalled,
            (std::map<std::string, bool>{{"webview2", true}, {"hevc", false}}));
  // Free space was measured once, for the default directory.
  ASSERT_EQ(fake_.CallsOf("FreeDiskSpace").size(), 1u);
  EXPECT_EQ(fake_.CallsOf("FreeDiskSpace")[0].args, List{dir()});
  EXPECT_TRUE(a.freeBytesOK);
  EXPECT_EQ(a.freeBytes, uint64_t{123} << 30);
  EXPECT_EQ(screenKey(a.screen), "screen-install-ready");
}

TEST_F(ControllerTest, StartValuesFromCommandLineExistingInstallAndMode) {
  installer::Bundle b = MakeBundle("2.1.0");
  // The fields are found, install directory and version; the saved file lists bilibili before
  // douyin, but the results follow the table's order.
  fake_.existing = {true, tmp_.Join("Old"), "1.0"};
  ASSERT_TRUE(installer::WriteEnabledModes(settingsPath(), List{"bilibili", "douyin"}));

  struct Case {
    const char* name;
    CLIArgs args;
    std::string wantDir;
    List wantModes;
    setupScreen wantScreen;
  };
  // Uninstall mode still resolves the directory and modes, and differs only in the start screen.
  const Case cases[] = {
      {"existing install", {}, tmp_.Join("Old"), {"douyin", "bilibili"}, screenInstallReady},
      {"command line wins",
       {.dir = tmp_.Join("Cli"), .modes = {"netease"}},
       tmp_.Join("Cli"),
       {"netease"},
       screenInstallReady},
      {"uninstall mode",
       {.uninstall = true},
       tmp_.Join("Old"),
       {"douyin", "bilibili"},
       screenUninstallReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setupApp& a = Make(c.args, &b);
    EXPECT_EQ(a.version, "2.1.0");
    EXPECT_EQ(a.installDir, c.wantDir);
    EXPECT_EQ(a.selectedFeatures(), c.wantModes);
    EXPECT_EQ(a.screen, c.wantScreen);
  }
}

TEST_F(ControllerTest, SavedModesAreReadOnlyForAReadableFileOfAnExistingInstall) {
  ASSERT_TRUE(installer::WriteEnabledModes(settingsPath(), List{"hongguo"}));
  // With no install found, the saved file is never read, even though it is valid.
  EXPECT_EQ(Make().selectedFeatures(), kAllModes) << "no installation: the file is not consulted";

  fake_.existing = {true, dir(), "1.0"};
  EXPECT_EQ(Make().selectedFeatures(), List{"hongguo"});

  // Invalid JSON counts as not found, so every mode is enabled again.
  ASSERT_TRUE(base::WriteFile(settingsPath(), "{not json"));
  EXPECT_EQ(Make().selectedFeatures(), kAllModes) << "unreadable file";
}

TEST_F(ControllerTest, ToggleFeatureKeepsOneMode) {
  setupApp& a = Make({.modes = {"douyin", "bilibili"}});
  // The upper-case name is canonicalised, and the removal succeeds because two modes are enabled.
  a.toggleFeature("BILIBILI");
  EXPECT_EQ(a.selectedFeatures(), List{"douyin"});
  EXPECT_EQ(a.featureHint, "");

  a.toggleFeature("douyin");  // the last one stays
  EXPECT_EQ(a.selectedFeatures(), List{"douyin"});
  EXPECT_EQ(a.featureHint, "至少保留 1 个功能");

  a.toggleFeature("no-such-mode");  // ignored, hint untouched
  EXPECT_EQ(a.featureHint, "至少保留 1 个功能");

  a.toggleFeature("netease");
  EXPECT_EQ(a.selectedFeatures(), (List{"douyin", "netease"}));
  EXPECT_EQ(a.featureHint, "");
}

TEST_F(ControllerTest, FreeSpaceIsProbedOnlyForAChangedDirectory) {
  setupApp& a = Make();
  ASSERT_EQ(fake_.Count("FreeDiskSpace"), 1u);

  a.refreshDiskSpace();  // unchanged
  // The padded text trims to the directory already probed, so there is no second query.
  a.installDir = "  " + dir() + " ";
  a.refreshDiskSpace();  // the same after trimming
  a.installDir = "   ";
  a.refreshDiskSpace();  // blank
  EXPECT_EQ(fake_.Count("FreeDiskSpace"), 1u);

  a.installDir = tmp_.Join("Elsewhere");
  // Clearing the fake's answer makes the query fail for the new directory.
  fake_.freeDiskSpace.reset();  // the query fails: the old figure is not shown
  a.refreshDiskSpace();
  EXPECT_EQ(fake_.Count("FreeDiskSpace"), 2u);
  EXPECT_FALSE(a.freeBytesOK);
  EXPECT_EQ(a.lastProbedDir, tmp_.Join("Elsewhere"));
}

TEST_F(ControllerTest, BrowseHookSetsADirectoryOnlyWhenOneWasPicked) {
  setupApp& a = Make();
  std::pair<std::string, bool> answer{tmp_.Join("Picked"), false};
  a.browseFn = [&] { return answer; };

  // Neither a cancelled pick nor an empty path triggers a probe, so only the third call adds a
  // FreeDiskSpace call.
  a.browseDir();  // cancelled
  answer = {"", true};
  a.browseDir();  // no path
  EXPECT_EQ(a.installDir, dir());

  answer = {tmp_.Join("Picked"), true};
  a.browseDir();
  EXPECT_EQ(a.installDir, tmp_.Join("Picked"));
  EXPECT_EQ(a.lastProbedDir, tmp_.Join("Picked"));
  EXPECT_EQ(fake_.Count("FreeDiskSpace"), 2u);
}

TEST_F(ControllerTest, InstallRunsInTheBackgroundAndLaunchesFromTheReportedDirectory) {
  installer::Bundle b = MakeBundle();
  setupApp& a = Make({}, &b);
  // Typed with spaces and a detour: the install reports the cleaned directory.
  a.installDir = "  " + tmp_.Join("x") + "/../Lumio ";
  a.desktopShortcut = false;

  a.startInstall(false);
  {
    std::lock_guard lock(a.mu);
    EXPECT_EQ(a.screen, screenInstalling);
    EXPECT_EQ(a.progress, (installer::Progress{0.02f, "正在准备安装…", ""}));
  }
  EXPECT_TRUE(a.isBusy());
  PumpUntilScreen(screenInstallDone);
  a.waitForTasks();

  EXPECT_FALSE(a.isBusy());
  EXPECT_EQ(a.finalInstallDir, dir());
  EXPECT_EQ(a.installDir, dir());
  EXPECT_TRUE(base::ReadFile(base::path::Join(dir(), "Lumio.exe")));
  EXPECT_FALSE(base::ReadFile(fake_.desktopShortcutPath)) << "desktop shortcut was switched off";
  EXPECT_TRUE(base::ReadFile(fake_.startMenuShortcutPath));
  // The install's own progress reached the record, and so did the components.
  EXPECT_GT(a.progress.Fraction, 0.02f);
  ASSERT_EQ(a.resourceOutcomes.size(), 2u);
  EXPECT_TRUE(a.resourceOutcomes[0].Already);
  EXPECT_EQ(a.resourceOutcomes[1].ID, "hevc");
  EXPECT_FALSE(a.resourceOutcomes[1].Already);
  EXPECT_TRUE(a.resourceInstalled["hevc"]);
  // The install writes the chosen modes to the settings file, here all four.
  EXPECT_EQ(installer::ReadEnabledModes(settingsPath()).ids, kAllModes);

  a.launchAndQuit();
  ASSERT_EQ(fake_.CallsOf("LaunchApp").size(), 1u);
  EXPECT_EQ(fake_.CallsOf("LaunchApp")[0].args, List{base::path::Join(dir(), "Lumio.exe")});
  EXPECT_EQ(quits_, 1);
}

TEST_F(ControllerTest, RunningApplicationAsksFirstThenClosesIt) {
  installer::Bundle b = MakeBundle();
  fake_.appRunning = true;
  setupApp& a = Make({.modes = {"bilibili"}}, &b);
  a.installDir = tmp_.Join("Chosen");
  a.startMenuShortcut = false;

  a.startInstall(false);
  // The first attempt stops at the prompt without forceClose, so the fake records no close.
  PumpUntilScreen(screenConfirmClose);
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 0u) << "nothing is closed without consent";
  EXPECT_EQ(a.errMsg, "");

  // Back to the first screen: every earlier choice is still there.
  a.screen = screenInstallReady;
  EXPECT_EQ(a.installDir, tmp_.Join("Chosen"));
  EXPECT_EQ(a.selectedFeatures(), List{"bilibili"});
  EXPECT_FALSE(a.startMenuShortcut);

  // Continue closes the running copy.
  a.startInstall(true);
  PumpUntilScreen(screenInstallDone);
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 1u);
  EXPECT_EQ(a.finalInstallDir, tmp_.Join("Chosen"));
}

TEST_F(ControllerTest, FailuresShowTheErrorScreen) {
  setupApp& noBundle = Make();
  // The no-bundle error is synchronous, so no pumping is needed.
  noBundle.startInstall(false);
  EXPECT_EQ(noBundle.screen, screenError);
  EXPECT_EQ(noBundle.errMsg, "当前程序不包含安装数据包，请运行正式安装包。");

  installer::Bundle b = MakeBundle();
  fake_.appRunning = true;
  // Closing the running copy fails, so the forced install ends on the error screen carrying the
  // fake's message.
  fake_.failures["CloseRunningApp"] = base::Error::New("access denied");
  setupApp& a = Make({}, &b);
  a.startInstall(true);
  PumpUntilScreen(screenError);
  EXPECT_EQ(a.errMsg, "无法关闭正在运行的 Lumio，请手动退出后重试：access denied");
}

TEST_F(ControllerTest, RunningOpHookReplacesTheBackgroundInstall) {
  installer::Bundle b = MakeBundle();
  setupApp& a = Make({}, &b);
  int calls = 0;
  a.runningOp = [&] { ++calls; };
  a.startInstall(false);
  a.waitForTasks();
  EXPECT_EQ(calls, 1);
  // The hook stops after the screen switch, so the screen stays on installing.
  EXPECT_EQ(Screen(), screenInstalling);
  EXPECT_FALSE(base::ReadFile(base::path::Join(dir(), "Lumio.exe"))) << "nothing was installed";
}

TEST_F(ControllerTest, UninstallRemovesTheInstallationAndReportsARunningApp) {
  installer::Bundle b = MakeBundle();
  setupApp& inst = Make({}, &b);
  inst.startInstall(false);
  PumpUntilScreen(screenInstallDone);
  inst.waitForTasks();
  // The second controller finds this install and takes its directory.
  fake_.existing = {true, dir(), "2.1.0"};

  fake_.appRunning = true;
  // No bundle is passed, since uninstall does not need one.
  setupApp& a = Make({.uninstall = true});
  ASSERT_EQ(a.screen, screenUninstallReady);
  a.startUninstall(false);
  {
    std::lock_guard lock(a.mu);
    EXPECT_EQ(a.progress, (installer::Progress{0.05f, "正在准备卸载…", ""}));
  }
  EXPECT_TRUE(a.isBusy());
  // The first uninstall stops at the prompt and leaves the files in place.
  PumpUntilScreen(screenConfirmClose);
  EXPECT_TRUE(base::ReadFile(base::path::Join(dir(), "Lumio.exe")));

  a.removeUserData = true;
  a.startUninstall(true);
  PumpUntilScreen(screenUninstallDone);
  EXPECT_FALSE(base::ReadFile(base::path::Join(dir(), "Lumio.exe")));
  EXPECT_EQ(fake_.Count("RemoveUserDataDirs"), 1u);
}

TEST_F(ControllerTest, SecondRetryClickWhileOneRunsIsIgnored) {
  setupApp& a = Make({.modes = {"douyin"}});
  a.resourceOutcomes = {{.ID = "stale"}};
  // Holds the first retry inside its first component until released. (A
  // mutex and condition variable rather than std::latch: MinGW GCC 12's
  // atomic waits can miss a wake-up.)
  std::mutex gmu;
  std::condition_variable gcv;
  bool entered = false, released = false;
  // The first EnsureResource call blocks until released; later calls, from either retry, pass
  // straight through.
  fake_.onCall = [&](const std::string& op) {
    std::unique_lock lock(gmu);
    if (op != "EnsureResource" || entered) return;
    entered = true;
    gcv.notify_all();
    gcv.wait(lock, [&] { return released; });
  };
  a.retryResources();
  {
    std::unique_lock lock(gmu);
    gcv.wait(lock, [&] { return entered; });
  }
  // retryingResources is still true, so this call returns without starting a task.
  a.retryResources();  // ignored: the first is still running
  {
    std::lock_guard lock(gmu);
    released = true;
  }
  gcv.notify_all();
  PumpUntil([&] {
    std::lock_guard lock(a.mu);
    return !a.retryingResources;
  });
  a.waitForTasks();
  // One retry: each component ensured once.
  std::vector<installer::testing::FakePlatform::Call> ensured = fake_.CallsOf("EnsureResource");
  // Two calls, one per component, prove that only one retry ran.
  ASSERT_EQ(ensured.size(), 2u);
  EXPECT_EQ(ensured[0].args, List{"webview2"});
  EXPECT_EQ(ensured[1].args, List{"hevc"});
  ASSERT_EQ(a.resourceOutcomes.size(), 2u) << "the stale outcome was replaced";
  EXPECT_EQ(a.resourceOutcomes[1].ID, "hevc");
  EXPECT_TRUE(a.resourceInstalled["hevc"]);
  EXPECT_EQ(Screen(), screenInstallReady) << "a retry does not change the screen";
}

TEST_F(ControllerTest, PostWithoutAWindowRunsAtOnce) {
  setupApp& a = Make();
  // With postFn cleared and no window set, post runs the closure inline.
  a.postFn = nullptr;
  bool ran = false;
  a.post([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ControllerTest, LaunchWithoutInstallUsesTheTypedDirectoryAndBundleExeName) {
  installer::Bundle b = MakeBundle();
  b.Meta.ExeName = "LumioBeta.exe";
  setupApp& a = Make({}, &b);
  a.installDir = tmp_.Join("Typed");
  // LaunchApp fails, yet quitFn must still be called.
  fake_.failures["LaunchApp"] = base::Error::New("cannot start");
  a.launchAndQuit();  // the failure is ignored: the wizard still quits
  ASSERT_EQ(fake_.CallsOf("LaunchApp").size(), 1u);
  EXPECT_EQ(fake_.CallsOf("LaunchApp")[0].args,
            List{base::path::Join(tmp_.Join("Typed"), "LumioBeta.exe")});
  EXPECT_EQ(quits_, 1);
}

}  // namespace
}  // namespace lumio::setup
