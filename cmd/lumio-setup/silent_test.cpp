/*
 * Tests silent mode end to end: it calls runSilent against a recording fake platform and real
 * bundle files built in a temporary directory, then checks the platform calls, the installed
 * files, the message boxes and the error log. The fixture swaps three global hooks for the test:
 * the log-directory function, the notifier and the running-executable lookup. Each test can then
 * see boxes and log lines without touching the real user. TearDown puts the saved hooks back so
 * later tests see the originals.
 */
#include "cmd/lumio-setup/silent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/engine.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::setup {
namespace {

using installer::testing::FakePlatform;
using installer::testing::TarEntry;
using installer::testing::TempDir;
using List = std::vector<std::string>;

// Every member is rebuilt per test, so the temporary directory, the fake's call record and the
// captured boxes start empty each time.
class SilentTest : public ::testing::Test {
 public:
  // The hooks are saved before they are replaced so TearDown can restore exactly what was there,
  // including an empty function.
  void SetUp() override {
    savedDir_ = silentErrorLogDirFunc;
    savedNotifier_ = silentErrorNotifier;
    savedExe_ = installer::runningExecutablePath;
    // The log goes to tmp/cache/Lumio, which lets a test read it back through logPath.
    silentErrorLogDirFunc = [this] { return logDir(); };
    // The notifier records (title, message) in call order and reports success, so no real box ever
    // opens.
    silentErrorNotifier = [this](const std::string& title, const std::string& message) {
      boxes_.push_back({title, message});
      return base::Status{};
    };
    // A fixed executable path that does not exist.
    installer::runningExecutablePath = [] { return base::Result<std::string>("/nowhere/x.exe"); };
    fake_.defaultInstallDir = dir();
    fake_.startMenuShortcutPath = tmp_.Join("Programs/Lumio.lnk");
    fake_.desktopShortcutPath = tmp_.Join("Desktop/Lumio.lnk");
    // 1 << 40 bytes (1 TiB) of free space, so a disk-space check cannot be what makes a test fail.
    fake_.freeDiskSpace = uint64_t{1} << 40;
  }
  void TearDown() override {
    silentErrorLogDirFunc = savedDir_;
    silentErrorNotifier = savedNotifier_;
    installer::runningExecutablePath = savedExe_;
  }
  std::string dir() const { return tmp_.Join("Lumio"); }
  std::string logDir() const { return tmp_.Join("cache/Lumio"); }
  std::string logPath() const { return base::path::Join(logDir(), "setup-error.log"); }
  // Writes a setup file made of a stub executable header, a zstd-compressed tar of `entries` and
  // matching metadata, then opens it as a Bundle. A write failure is recorded as a test failure,
  // not thrown.
  installer::Bundle MakeBundle(const std::vector<TarEntry>& entries, const std::string& name) {
    const std::string path = tmp_.Join(name);
    EXPECT_TRUE(installer::testing::WriteBundleFile(
        path, "MZ", installer::testing::ZstdCompress(installer::testing::BuildTar(entries)),
        installer::testing::MetadataFor(entries)));
    return *installer::OpenBundle(path);
  }
  // Version 1 installed and registered; version 2 cannot be swapped in
  // because a file sits where it needs a directory.
  installer::Bundle InstalledV1AndBrokenV2() {
    // Only Lumio.exe with contents "v1", installed silently with no launch into the default
    // directory.
    installer::Bundle v1 = MakeBundle({{.name = "Lumio.exe", .data = "v1"}}, "v1.exe");
    EXPECT_TRUE(runSilent(true, false, false, "", {}, &v1, fake_));
    // The fake now reports version "1" as installed in dir(), so the next install run is treated
    // as an update.
    fake_.existing = {true, dir(), "1"};
    // A regular file named "data" blocks the "data/x" entry of version 2, which needs "data" to be
    // a directory.
    EXPECT_TRUE(base::WriteFile(base::path::Join(dir(), "data"), "a file"));
    return MakeBundle({{.name = "Lumio.exe", .data = "v2"}, {.name = "data/x", .data = "x"}},
                      "v2.exe");
  }

  TempDir tmp_;
  FakePlatform fake_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::function<std::string()> savedDir_;
  std::function<base::Status(const std::string&, const std::string&)> savedNotifier_;
  std::function<base::Result<std::string>()> savedExe_;
};

TEST_F(SilentTest, InstallCreatesOnlyTheStartMenuShortcutAndClosesTheAppWithoutAsking) {
  installer::Bundle b = MakeBundle({{.name = "Lumio.exe", .data = "v1"}}, "setup.exe");
  fake_.appRunning = true;
  // Arguments: silent, install, launch, no explicit directory, one mode. The expectations below
  // show the running app is closed once, only the Start menu shortcut is made, the installed exe
  // is launched, and success leaves no box and no log file.
  ASSERT_TRUE(runSilent(true, false, true, "", {"netease"}, &b, fake_));
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 1u);
  auto sc = fake_.CallsOf("CreateShortcut");
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].args[0], fake_.startMenuShortcutPath);
  EXPECT_EQ(fake_.CallsOf("LaunchApp")[0].args, List{base::path::Join(dir(), "Lumio.exe")});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(base::Lstat(logPath()));
}

// The update fails, version 1's files are kept, and because launch was requested the previous exe
// is started again. One box reports the error, the restart and the log path.
TEST_F(SilentTest, FailedUpdateRestartsThePreviousVersionWithTheLaunchSwitch) {
  installer::Bundle v2 = InstalledV1AndBrokenV2();
  auto st = runSilent(true, false, true, "", {}, &v2, fake_);
  ASSERT_FALSE(st);
  EXPECT_EQ(*base::ReadFile(base::path::Join(dir(), "Lumio.exe")), "v1");
  EXPECT_EQ(fake_.CallsOf("LaunchApp").back().args, List{base::path::Join(dir(), "Lumio.exe")});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, "Lumio 更新失败");
  // The message is built from the returned error's own text, so the box and the return value
  // always carry the same error.
  EXPECT_EQ(boxes_[0].second, "静默更新失败：" + st.error().Message() +
                                  "\n\n已保留并重新启动原有版本。\n错误日志：" + logPath());
}

TEST_F(SilentTest, FailedUpdateWithoutLaunchSwitchOnlyReports) {
  installer::Bundle v2 = InstalledV1AndBrokenV2();
  auto st = runSilent(true, false, false, "", {}, &v2, fake_);
  ASSERT_FALSE(st);
  EXPECT_EQ(fake_.Count("LaunchApp"), 0u);
  ASSERT_EQ(boxes_.size(), 1u);
  // Without the launch switch the restart sentence and its blank line drop out, and only the error
  // and the log path remain.
  EXPECT_EQ(boxes_[0].second, "静默更新失败：" + st.error().Message() + "\n错误日志：" + logPath());
}

TEST_F(SilentTest, LogLinesAreAppendedInTheirFormat) {
  // With no default directory and a null bundle, nothing exists to restart, so LaunchApp stays at
  // zero even though launch is true.
  fake_.defaultInstallDir = "";  // no directory anywhere: no restart attempt either
  // Two failing runs should append two lines to one file rather than overwrite it.
  for (int i = 0; i < 2; ++i) {
    auto st = runSilent(true, false, true, "", {}, nullptr, fake_);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), installer::ErrNoPayload()));
  }
  EXPECT_EQ(fake_.Count("LaunchApp"), 0u);
  // boxes_[1] is the second run's box; each run shows its own box.
  EXPECT_EQ(boxes_[1].second, "静默更新失败：未找到内嵌的安装数据包\n错误日志：" + logPath());
  const std::string log = *base::ReadFile(logPath());
  // An RFC 3339 second-precision time with either Z or a ±hh:mm offset. The operation is named
  // silent-install even though the box speaks of an update, because install and update share one
  // path.
  const std::regex line(
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\] silent-install failed: 未找到内嵌的安装数据包\n)");
  // Splits after the first newline: the first line ends there and the rest must be exactly one
  // more line.
  const size_t first = log.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(log.substr(0, first), line)) << log;
  EXPECT_TRUE(std::regex_match(log.substr(first), line)) << log;
  // Checked only on POSIX paths: the log is created readable and writable by its owner alone
  // (0600).
  if constexpr (base::path::kNative == base::path::Style::kPosix) {
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(logPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(SilentTest, UnwritableLogLeavesTheLogOutOfTheMessage) {
  ASSERT_TRUE(base::WriteFile(tmp_.Join("file"), "x"));
  // Three log directories that cannot be used: a path under a regular file, a blank string, and an
  // empty function. In each case the box must hold only the error text, with no log line.
  for (std::function<std::string()> f :
       {std::function<std::string()>([&] { return tmp_.Join("file/sub"); }),
        std::function<std::string()>([] { return std::string("  "); }),
        std::function<std::string()>()}) {
    boxes_.clear();
    silentErrorLogDirFunc = f;
    ASSERT_FALSE(runSilent(true, false, false, "", {}, nullptr, fake_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].second, "静默更新失败：未找到内嵌的安装数据包");
  }
  // No notifier: nothing is shown, the error is still returned.
  silentErrorNotifier = nullptr;
  // With the notifier cleared the failure still comes back as the result.
  EXPECT_FALSE(runSilent(true, false, false, "", {}, nullptr, fake_));
}

TEST_F(SilentTest, LaunchFailureAfterSuccessIsReturnedWithoutReport) {
  installer::Bundle b = MakeBundle({{.name = "Lumio.exe", .data = "v1"}}, "setup.exe");
  fake_.failures["LaunchApp"] = base::Error::New("cannot start");
  // An explicit directory is given. The install itself succeeds and only the launch fails.
  auto st = runSilent(true, false, true, dir(), {}, &b, fake_);
  ASSERT_FALSE(st);
  // The launch error is returned as is, and because the install succeeded nothing is reported or
  // logged.
  EXPECT_EQ(st.error().Message(), "cannot start");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(base::Lstat(logPath()));
}

TEST_F(SilentTest, UninstallReportsItsFailureAndSucceedsOnTheRegisteredDirectory) {
  // Nothing registered, no directory given: the procedure's own error is reported.
  fake_.defaultInstallDir = tmp_.Join("never-installed");
  // Uninstall with no registration and no directory: the default directory was never created, so
  // opening it fails.
  auto st = runSilent(true, true, false, "", {}, nullptr, fake_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("无法打开 Lumio 安装目录："))
      << st.error().Message();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, "Lumio 卸载失败");
  // The uninstall message has a blank line before the log line even without a restart sentence,
  // unlike the update message.
  EXPECT_EQ(boxes_[0].second,
            "静默卸载失败：" + st.error().Message() + "\n\n错误日志：" + logPath());
  // The log line names the operation silent-uninstall.
  EXPECT_NE(base::ReadFile(logPath())->find("] silent-uninstall failed: 无法打开"),
            std::string::npos);

  installer::Bundle b = MakeBundle({{.name = "Lumio.exe", .data = "v1"}}, "setup.exe");
  fake_.defaultInstallDir = dir();
  ASSERT_TRUE(runSilent(true, false, false, "", {}, &b, fake_));
  // The registration points at dir() while the default directory points elsewhere. The uninstall
  // that follows must use the registered directory.
  fake_.existing = {true, dir(), "0.4.0"};
  fake_.defaultInstallDir = tmp_.Join("elsewhere");
  fake_.appRunning = true;
  ASSERT_TRUE(runSilent(true, true, false, "", {}, nullptr, fake_));
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 1u);
  EXPECT_FALSE(base::Lstat(base::path::Join(dir(), "Lumio.exe")));
  // Silent uninstall leaves user data in place; the removal of user data directories is never
  // called.
  EXPECT_EQ(fake_.Count("RemoveUserDataDirs"), 0u);
}

TEST(NotifySilentError, RefusesTextWithNul) {
  // Both strings carry an embedded NUL inside their explicit lengths. Each is refused before any
  // box would be shown.
  EXPECT_FALSE(notifySilentError(std::string("a\0b", 3), "message"));
  EXPECT_FALSE(notifySilentError("title", std::string("m\0", 2)));
}

TEST(DefaultSilentErrorLogDir, IsAFolderNamedLumio) {
  // Only the shape is checked, an absolute path whose last element is Lumio, since the real cache
  // directory differs per machine.
  const std::string d = defaultSilentErrorLogDir();
  EXPECT_EQ(base::path::Base(d), "Lumio");
  EXPECT_TRUE(base::path::IsAbs(d)) << d;
}

}  // namespace
}  // namespace lumio::setup
