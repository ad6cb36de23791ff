/*
 * Drives Uninstall against a FakePlatform that records each platform call, over a temporary
 * install directory holding Lumio.exe, Uninstall.exe, res/icon.png and user-data/notes.txt, with a
 * manifest listing only the first and third. The tests compare what is left on disk, the order of
 * the recorded calls, the progress reports and the error messages. SetUp replaces the global
 * runningExecutablePath hook and TearDown restores it, so every test sees the same running-program
 * path.
 */
#include "internal/installer/uninstall.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "base/root.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::FakePlatform;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// An installation of two listed files, an uninstaller and data of the user's.
class UninstallTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Points the running program at a path outside the install directory, so Uninstall.exe there
    // is never the running program and step 5 deletes it.
    saved_ = runningExecutablePath;
    runningExecutablePath = [] { return base::Result<std::string>("/nonexistent/self.exe"); };
    // Registers dir() as the installation, so the registration steps of step 6 run by default.
    fake_.existing = {true, dir(), "0.4.0"};
    fake_.desktopShortcutPath = tmp_.Join("Desktop/Lumio.lnk");
    fake_.startMenuShortcutPath = tmp_.Join("Programs/Lumio.lnk");
    fake_.shortcutsWriteFiles = false;
    Put("Lumio.exe");
    Put("Uninstall.exe");
    Put("res/icon.png");
    Put("user-data/notes.txt");
    // Uninstall.exe and user-data are left out of the manifest: the first is removed by its own
    // rule, and the second must survive.
    List list = {"Lumio.exe", "res/icon.png"};
    auto root = base::Root::Open(dir());
    ASSERT_TRUE(root);
    ASSERT_TRUE(writeInstalledFiles(*root, list));
  }
  void TearDown() override { runningExecutablePath = saved_; }
  std::string dir() const { return tmp_.Join("Lumio"); }
  void Put(const std::string& rel, const std::string& data = "x") {
    const std::string p = base::path::Join(dir(), base::path::FromSlash(rel));
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }
  base::Status Run(UninstallOptions opts = {}) {
    return Uninstall(base::Context::Background(), fake_, opts,
                     [&](const Progress& p) { progress_.push_back(p); });
  }

  TempDir tmp_;
  FakePlatform fake_;
  std::vector<Progress> progress_;
  std::function<base::Result<std::string>()> saved_;
};

TEST_F(UninstallTest, RemovesExactlyTheListedFilesAndTheRegistration) {
  ASSERT_TRUE(Run({.RemoveUserData = true}));
  // user-data stays even with RemoveUserData, because that option only reaches the platform's
  // RemoveUserDataDirs and the folder is not listed. The directory itself also stays, since its
  // removal is only scheduled.
  EXPECT_EQ(Snapshot(), (Tree{{"user-data", "<dir>"}, {"user-data/notes.txt", "x"}}));
  // No CloseRunningApp appears because the fake reports no running app.
  EXPECT_EQ(fake_.Ops(), (List{"ExistingInstall", "HasRunningApp", "StartMenuShortcutPath",
                               "DesktopShortcutPath", "RemoveShortcut", "RemoveShortcut",
                               "RefreshShellIcons", "DeleteUninstallRegistry", "DeleteLoginEntry",
                               "RemoveUserDataDirs", "ScheduleSelfDeleteDir"}));
  EXPECT_EQ(fake_.CallsOf("ScheduleSelfDeleteDir")[0].args, List{dir()});
  // Only the reports about the directory carry its path; the step-6 reports carry an empty one.
  std::vector<Progress> want = {{0.08f, "正在检查运行状态…", dir()},
                                {0.30f, "正在删除应用文件…", dir()},
                                {0.32f, "正在移除快捷方式…", ""},
                                {0.52f, "正在清理系统注册信息…", ""},
                                {0.68f, "正在清理本机设置与缓存…", ""},
                                {0.95f, "正在收尾清理…", ""},
                                {1.0f, "卸载完成", dir()}};
  EXPECT_EQ(progress_, want);
}

// An explicit InstallDir that differs from the registered one skips all of step 6, RemoveUserData
// included, yet its listed files still go.
TEST_F(UninstallTest, AnotherCopyLeavesTheRegistrationAlone) {
  fake_.existing = {true, tmp_.Join("registered"), "0.4.0"};
  ASSERT_TRUE(base::MkdirAll(tmp_.Join("registered")));
  ASSERT_TRUE(Run({.InstallDir = dir(), .RemoveUserData = true}));
  EXPECT_EQ(fake_.Ops(), (List{"ExistingInstall", "HasRunningApp", "ScheduleSelfDeleteDir"}));
  EXPECT_EQ(Snapshot(), (Tree{{"user-data", "<dir>"}, {"user-data/notes.txt", "x"}}));
}

// With nothing registered, the default directory is used and handled like the registered one. The
// trailing slash checks that the path is normalized before it is scheduled for removal.
TEST_F(UninstallTest, NoRegistrationUsesTheDefaultDirectoryAndCleansUp) {
  fake_.existing = {};
  fake_.defaultInstallDir = dir() + "/";
  ASSERT_TRUE(Run());
  EXPECT_EQ(fake_.Count("DeleteUninstallRegistry"), 1u);
  EXPECT_EQ(fake_.Count("RemoveUserDataDirs"), 0u);
  EXPECT_EQ(fake_.CallsOf("ScheduleSelfDeleteDir")[0].args, List{dir()});
}

TEST_F(UninstallTest, FailuresAndTheirMessages) {
  struct Case {
    std::string name;
    std::function<void(UninstallTest&)> setup;
    UninstallOptions opts;
    std::string want;
  } cases[] = {
      {"missing dir",
       [](UninstallTest& t) { t.fake_.existing.InstallDir = t.tmp_.Join("nope"); },
       {},
       "无法打开 Lumio 安装目录："},
      {"not an installation",
       [](UninstallTest& t) {
         t.fake_.existing.InstallDir = t.tmp_.Join("empty");
         ASSERT_TRUE(base::MkdirAll(t.tmp_.Join("empty")));
       },
       {},
       "指定目录没有找到 Lumio 安装文件"},
      {"running", [](UninstallTest& t) { t.fake_.appRunning = true; }, {}, "Lumio 正在运行"},
      {"cannot close",
       [](UninstallTest& t) {
         t.fake_.appRunning = true;
         t.fake_.closeLeavesRunning = true;
       },
       {.ForceCloseRunning = true},
       "无法关闭正在运行的 Lumio，请手动退出后重试：进程未能退出 (pids=[4120])"},
      {"cleanup",
       [](UninstallTest& t) {
         t.fake_.failures["ScheduleSelfDeleteDir"] = base::Error::New("no powershell");
       },
       {},
       "安排卸载程序清理失败：no powershell"},
  };
  for (auto& c : cases) {
    // A fresh fake per case keeps failures and running flags from leaking into the next case;
    // existing must be set again because the fresh fake registers nothing.
    fake_ = FakePlatform{};
    fake_.existing = {true, dir(), ""};
    c.setup(*this);
    auto st = Run(c.opts);
    ASSERT_FALSE(st) << c.name;
    EXPECT_TRUE(st.error().Message().starts_with(c.want)) << c.name << ": " << st.error().Message();
    // Every case but cleanup fails before step 5, so Lumio.exe is still on disk. Cleanup fails at
    // step 7, after the files are gone, which is why it must stay the last case.
    if (c.name != "cleanup") {
      EXPECT_TRUE(Snapshot().contains("Lumio.exe")) << c.name;
    }
  }
}

TEST_F(UninstallTest, ForceCloseClosesTheRunningApp) {
  fake_.appRunning = true;
  ASSERT_TRUE(Run({.ForceCloseRunning = true}));
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 1u);
  // Closing adds a report at 0.16, between the check at 0.08 and the deletion at 0.30.
  EXPECT_EQ(progress_[1], (Progress{0.16f, "正在关闭运行中的 Lumio…", "请稍候"}));
}

}  // namespace
}  // namespace lumio::installer
