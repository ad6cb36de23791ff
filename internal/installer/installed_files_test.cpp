#include "internal/installer/installed_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::FakePlatform;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;
using List = std::vector<std::string>;

class InstalledFilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = runningExecutablePath;
    // By default the test program is not anybody's Uninstall.exe.
    runningExecutablePath = [] { return base::Result<std::string>("/nonexistent/self.exe"); };
    ASSERT_TRUE(base::MkdirAll(dir()));
  }
  void TearDown() override {
    root_.reset();
    runningExecutablePath = saved_;
  }
  std::string dir() const { return tmp_.Join("Lumio"); }
  base::Root& Root() {
    if (!root_) root_ = std::move(*base::Root::Open(dir()));
    return *root_;
  }
  void Put(const std::string& rel, const std::string& data = "x") {
    const std::string p = base::path::Join(dir(), base::path::FromSlash(rel));
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }

  TempDir tmp_;
  std::optional<base::Root> root_;
  std::function<base::Result<std::string>()> saved_;
};

TEST_F(InstalledFilesTest, ManifestIsWrittenSortedCompactAndReadBack) {
  List list = {"res/b.svg", "Lumio.exe", "res/b.svg", "a.dll"};
  ASSERT_TRUE(writeInstalledFiles(Root(), list));
  EXPECT_EQ(list, (List{"Lumio.exe", "a.dll", "res/b.svg"}));
  EXPECT_EQ(Snapshot(),
            (Tree{{".lumio-installed-files.json", R"(["Lumio.exe","a.dll","res/b.svg"])"}}));
  auto read = readInstalledFiles(Root());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, list);

  List empty;
  ASSERT_TRUE(writeInstalledFiles(Root(), empty));
  EXPECT_EQ(Snapshot()[".lumio-installed-files.json"], "[]");
}

TEST_F(InstalledFilesTest, MissingOrUnreadableManifestFallsBackToTheKnownFiles) {
  // Nothing installed at all.
  auto none = readInstalledFiles(Root());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  Put("Lumio.exe");
  Put("icon.svg");
  Put("douyin-icon.svg");
  Put("user-notes.txt");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(dir(), ".weft-files")));  // a directory: not listed
  for (std::string manifest : {"", "null", "{\"a\":1}", "[1,2]", "not json"}) {
    if (!manifest.empty()) Put(".lumio-installed-files.json", manifest);
    auto read = readInstalledFiles(Root());
    ASSERT_TRUE(read && *read) << manifest;
    EXPECT_EQ(**read, (List{"Lumio.exe", "icon.svg", "douyin-icon.svg"})) << manifest;
  }
}

TEST_F(InstalledFilesTest, RemoveInstalledFileRemovesOnlyPlainFilesAndEmptiedParents) {
  Put("sub/a.txt");
  Put("keep/b.txt");
  Put("keep/user.txt");
  Put("deep/x/y/z.txt");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(dir(), "adir")));
  for (std::string rel : {"sub/a.txt", "keep/b.txt", "deep/x/y/z.txt", "adir", "gone.txt",
                          "gone/x.txt", "keep/user.txt/x"}) {
    auto st = removeInstalledFile(Root(), base::path::FromSlash(rel));
    EXPECT_TRUE(st) << rel << ": " << st.error().Message();
  }
  EXPECT_EQ(Snapshot(), (Tree{{"adir", "<dir>"}, {"keep", "<dir>"}, {"keep/user.txt", "x"}}));
}

TEST_F(InstalledFilesTest, NothingBelowALinkIsRemoved) {
  TempDir outside;
  ASSERT_TRUE(base::WriteFile(outside.Join("victim.txt"), "precious"));
  std::error_code ec;
  std::filesystem::create_directory_symlink(outside.path(), base::path::Join(dir(), "linked"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  std::filesystem::create_symlink(outside.Join("victim.txt"), base::path::Join(dir(), "file-link"),
                                  ec);
  ASSERT_FALSE(ec);
  List list = {"linked/victim.txt", "file-link", "../outside.txt", "C:/x", "/abs/victim.txt"};
  ASSERT_TRUE(removeApplicationFiles(Root(), list));
  EXPECT_EQ(*base::ReadFile(outside.Join("victim.txt")), "precious");
  EXPECT_EQ(Snapshot(), (Tree{{"file-link", "<link>"}, {"linked", "<link>"}}));
}

TEST_F(InstalledFilesTest, RemoveApplicationFilesKeepsTheRunningUninstaller) {
  for (bool running_from_here : {false, true}) {
    Put("Lumio.exe");
    Put("Uninstall.exe");
    Put("res/a.png");
    Put("user.txt");
    List list = {"Lumio.exe", "res/a.png", "Uninstall.exe", ".lumio-installed-files.json"};
    ASSERT_TRUE(writeInstalledFiles(Root(), list));
    const std::string self = base::path::Join(dir(), "Uninstall.exe");
    runningExecutablePath = [&] {
      return base::Result<std::string>(running_from_here ? self : "/nonexistent/copy.exe");
    };
    EXPECT_EQ(isRunningUninstaller(dir()), running_from_here);
    ASSERT_TRUE(removeApplicationFiles(Root(), list));
    Tree want = {{"user.txt", "x"}};
    if (running_from_here) want["Uninstall.exe"] = "x";
    EXPECT_EQ(Snapshot(), want) << running_from_here;
    (void)base::Remove(self);
  }
}

TEST_F(InstalledFilesTest, SameInstallDirComparesIdentityNotSpelling) {
  ASSERT_TRUE(base::MkdirAll(tmp_.Join("other")));
  EXPECT_TRUE(sameInstallDir(dir(), dir() + "/./"));
  EXPECT_TRUE(sameInstallDir(dir(), tmp_.Join("other/../Lumio")));
  EXPECT_FALSE(sameInstallDir(dir(), tmp_.Join("other")));
  EXPECT_FALSE(sameInstallDir(dir(), tmp_.Join("missing")));
  EXPECT_FALSE(sameInstallDir(tmp_.Join("missing"), tmp_.Join("missing")));
}

class UninstallTest : public InstalledFilesTest {
 public:
  void SetUp() override {
    InstalledFilesTest::SetUp();
    fake_.existing = {true, dir(), "0.4.0"};
    fake_.desktopShortcutPath = tmp_.Join("Desktop/Lumio.lnk");
    fake_.startMenuShortcutPath = tmp_.Join("Programs/Lumio.lnk");
    fake_.shortcutsWriteFiles = false;
    Put("Lumio.exe");
    Put("Uninstall.exe");
    Put("res/icon.png");
    Put("user-data/notes.txt");
    List list = {"Lumio.exe", "res/icon.png"};
    ASSERT_TRUE(writeInstalledFiles(Root(), list));
    root_.reset();
  }
  base::Status Run(UninstallOptions opts = {}) {
    return Uninstall(base::Context::Background(), fake_, opts,
                     [&](const Progress& p) { progress_.push_back(p); });
  }
  FakePlatform fake_;
  std::vector<Progress> progress_;
};

TEST_F(UninstallTest, RemovesExactlyTheListedFilesAndTheRegistration) {
  ASSERT_TRUE(Run({.RemoveUserData = true}));
  EXPECT_EQ(Snapshot(), (Tree{{"user-data", "<dir>"}, {"user-data/notes.txt", "x"}}));
  EXPECT_EQ(fake_.Ops(), (List{"ExistingInstall", "HasRunningApp", "StartMenuShortcutPath",
                               "DesktopShortcutPath", "RemoveShortcut", "RemoveShortcut",
                               "RefreshShellIcons", "DeleteUninstallRegistry", "DeleteLoginEntry",
                               "RemoveUserDataDirs", "ScheduleSelfDeleteDir"}));
  EXPECT_EQ(fake_.CallsOf("ScheduleSelfDeleteDir")[0].args, List{dir()});
  std::vector<Progress> want = {{0.08f, "正在检查运行状态…", dir()},
                                {0.30f, "正在删除应用文件…", dir()},
                                {0.32f, "正在移除快捷方式…", ""},
                                {0.52f, "正在清理系统注册信息…", ""},
                                {0.68f, "正在清理本机设置与缓存…", ""},
                                {0.95f, "正在收尾清理…", ""},
                                {1.0f, "卸载完成", dir()}};
  EXPECT_EQ(progress_, want);
}

TEST_F(UninstallTest, AnotherCopyLeavesTheRegistrationAlone) {
  fake_.existing = {true, tmp_.Join("registered"), "0.4.0"};
  ASSERT_TRUE(base::MkdirAll(tmp_.Join("registered")));
  ASSERT_TRUE(Run({.InstallDir = dir(), .RemoveUserData = true}));
  EXPECT_EQ(fake_.Ops(), (List{"ExistingInstall", "HasRunningApp", "ScheduleSelfDeleteDir"}));
  EXPECT_EQ(Snapshot(), (Tree{{"user-data", "<dir>"}, {"user-data/notes.txt", "x"}}));
}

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
    fake_ = FakePlatform{};
    fake_.existing = {true, dir(), ""};
    c.setup(*this);
    auto st = Run(c.opts);
    ASSERT_FALSE(st) << c.name;
    EXPECT_TRUE(st.error().Message().starts_with(c.want)) << c.name << ": " << st.error().Message();
    if (c.name != "cleanup") {
      EXPECT_TRUE(Snapshot().contains("Lumio.exe")) << c.name;
    }
  }
}

TEST_F(UninstallTest, ForceCloseClosesTheRunningApp) {
  fake_.appRunning = true;
  ASSERT_TRUE(Run({.ForceCloseRunning = true}));
  EXPECT_EQ(fake_.Count("CloseRunningApp"), 1u);
  EXPECT_EQ(progress_[1], (Progress{0.16f, "正在关闭运行中的 Lumio…", "请稍候"}));
}

}  // namespace
}  // namespace lumio::installer
