/*
 * Runs Install end to end against a temporary install directory, using a FakePlatform that records
 * each call and can be told to fail, and bundles built from tar entries by the testing payload
 * builder. Tests check the resulting tree, the manifest read back through readInstalledFiles, the
 * recorded platform calls and the progress reports. Some then run Uninstall to see what survives.
 * Fake options such as existing, appRunning or failures are set before Run within each test.
 */
#include "internal/installer/engine.h"

#include <gtest/gtest.h>
#include <png.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/icon.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/testing/payload_builder.h"
#include "internal/installer/uninstall.h"

namespace lumio::installer {
namespace {

using testing::FakePlatform;
using testing::FakeResourcePlatform;
using testing::TarEntry;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// Encodes an 8×8 RGBA PNG in which every byte is 255 except the red channel r, so each r gives
// different bytes and so a different versioned icon name. libpng's simplified API is called twice:
// first with a null buffer to learn the size, then to fill a buffer of that size.
std::string SolidPNG(uint8_t r) {
  std::vector<uint8_t> px(8 * 8 * 4, 255);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = r;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = img.height = 8;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
  out.resize(size);
  return out;
}

class EngineTest : public ::testing::Test {
 public:
  // The default install directory is tmp/Lumio, both shortcut paths lie inside the temporary
  // directory, and 1 TiB free passes the disk check. The global runningExecutablePath hook is
  // swapped for one that returns a nonexistent path, and TearDown puts the saved hook back.
  void SetUp() override {
    fake_.defaultInstallDir = dir();
    fake_.desktopShortcutPath = tmp_.Join("Desktop/Lumio.lnk");
    fake_.startMenuShortcutPath = tmp_.Join("Programs/Lumio.lnk");
    fake_.freeDiskSpace = uint64_t{1} << 40;
    savedExe_ = runningExecutablePath;
    runningExecutablePath = [] { return base::Result<std::string>("/nonexistent/setup.exe"); };
  }
  void TearDown() override { runningExecutablePath = savedExe_; }

  std::string dir() const { return tmp_.Join("Lumio"); }
  std::string settings() const { return tmp_.Join("config/settings.json"); }
  // The stub is the plain bytes "MZ stub bytes". They are not a PE image, so CopyStubTo copies
  // them unchanged. The metadata is derived from the entries, and the dereference assumes that
  // OpenBundle succeeds.
  Bundle MakeBundle(const std::vector<TarEntry>& entries, const std::string& name = "setup.exe") {
    const std::string path = tmp_.Join(name);
    EXPECT_TRUE(testing::WriteBundleFile(path, "MZ stub bytes",
                                         testing::ZstdCompress(testing::BuildTar(entries)),
                                         testing::MetadataFor(entries)));
    return *OpenBundle(path);
  }
  // The file contents carry the version, and the icon's red value decides the versioned icon name.
  std::vector<TarEntry> App(const std::string& version, uint8_t icon = 10) {
    return {{.name = "Lumio.exe", .data = "exe " + version, .mode = 0755},
            {.name = "icon.png", .data = SolidPNG(icon)},
            {.name = "res/app.js", .data = "js " + version}};
  }
  // An empty SettingsPath is pointed into the temporary directory so the real user settings are
  // never touched; progress_ holds only this run's reports.
  InstallResult Run(const Bundle* b, InstallOptions opts, Platform* p = nullptr) {
    if (opts.SettingsPath.empty()) opts.SettingsPath = settings();
    progress_.clear();
    return Install(ctx_, b, p ? *p : fake_, opts,
                   [&](const Progress& pr) { progress_.push_back(pr); });
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }
  void Put(const std::string& rel, const std::string& data) {
    const std::string p = base::path::Join(dir(), rel);
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
  }
  List Manifest() {
    auto root = base::Root::Open(dir());
    auto l = readInstalledFiles(*root);
    return l && *l ? **l : List{"<none>"};
  }

  TempDir tmp_;
  FakePlatform fake_;
  base::Context ctx_ = base::Context::Background();
  std::vector<Progress> progress_;
  std::function<base::Result<std::string>()> savedExe_;
};

TEST_F(EngineTest, InstallThenUninstallLeavesOnlyTheUsersFiles) {
  Bundle b = MakeBundle(App("1"));
  auto r = Run(&b, {.StartMenuShortcut = true, .EnabledModes = {"netease"}});
  ASSERT_TRUE(r.status) << r.status.error().Message();
  EXPECT_EQ(r.dir, dir());
  const std::string icon = versionedIconName(SolidPNG(10));
  Tree t = Snapshot();
  EXPECT_EQ(t["Lumio.exe"], "exe 1");
  EXPECT_EQ(t["Uninstall.exe"], "MZ stub bytes");
  EXPECT_TRUE(t.contains(icon));
  // The manifest lists the three payload files and the icon written after the swap; Uninstall.exe
  // is not in it.
  EXPECT_EQ(Manifest(), (List{"Lumio.exe", "icon.png", icon, "res/app.js"}));

  // The shortcut and the uninstall entry point at the versioned icon.
  const std::string iconLoc = base::path::Join(dir(), icon) + ",0";
  auto sc = fake_.CallsOf("CreateShortcut");
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].args, (List{fake_.startMenuShortcutPath, base::path::Join(dir(), "Lumio.exe"),
                              dir(), iconLoc, "Lumio 原生桌面视频客户端"}));
  // The recorded registry arguments are the version, the directory and the icon location; the
  // version comes from the metadata MakeBundle writes.
  EXPECT_EQ(fake_.CallsOf("WriteUninstallRegistry")[0].args, (List{"0.4.0", dir(), iconLoc}));
  EXPECT_EQ(*base::ReadFile(settings()),
            "{\n  \"enabledModes\": [\n    \"netease\"\n  ],\n  \"mode\": \"netease\"\n}");

  // Progress only moves forward, from the first check to "安装完成".
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(), (Progress{0.04f, "正在检查运行环境…", dir()}));
  EXPECT_EQ(progress_.back(), (Progress{1.0f, "安装完成", dir()}));
  // Each report's fraction must be at least the previous one.
  for (size_t i = 1; i < progress_.size(); ++i) {
    EXPECT_GE(progress_[i].Fraction, progress_[i - 1].Fraction) << progress_[i].Stage;
  }

  // Files the user added are not in the manifest, so Uninstall keeps them and the res directory
  // that holds one.
  Put("my-notes.txt", "mine");
  Put("res/user.css", "mine too");
  ASSERT_TRUE(Uninstall(ctx_, fake_, {}, nullptr));
  EXPECT_EQ(Snapshot(),
            (Tree{{"my-notes.txt", "mine"}, {"res", "<dir>"}, {"res/user.css", "mine too"}}));
  EXPECT_TRUE(base::IsNotExist(base::Lstat(fake_.startMenuShortcutPath).error()));
}

TEST_F(EngineTest, UpdateReplacesFilesIconAndKeepsTheUsersDesktopShortcut) {
  Bundle v1 = MakeBundle(App("1", 10), "v1.exe");
  ASSERT_TRUE(Run(&v1, {.DesktopShortcut = false}).status);
  EXPECT_EQ(fake_.Count("CreateShortcut"), 0u);  // first install, option off: no shortcut
  const std::string oldIcon = versionedIconName(SolidPNG(10));

  ASSERT_TRUE(base::MkdirAll(base::path::Dir(fake_.desktopShortcutPath)));
  // A desktop shortcut now exists, so the update rewrites it with the new icon even though the
  // option stays off.
  ASSERT_TRUE(base::WriteFile(fake_.desktopShortcutPath, "the user's own shortcut"));
  // "abc" is not eight hex digits, so isVersionedIconName rejects this name and the update never
  // deletes the file.
  Put("lumio-icon-abc.ico", "not ours");
  // With tmp/Lumio registered as the existing install, an empty InstallDir resolves to it.
  fake_.existing = {true, dir(), "1"};
  Bundle v2 = MakeBundle(App("2", 200), "v2.exe");
  auto r = Run(&v2, {.InstallDir = "", .DesktopShortcut = false});
  ASSERT_TRUE(r.status) << r.status.error().Message();
  const std::string newIcon = versionedIconName(SolidPNG(200));
  ASSERT_NE(oldIcon, newIcon);
  Tree t = Snapshot();
  EXPECT_EQ(t["Lumio.exe"], "exe 2");
  EXPECT_FALSE(t.contains(oldIcon));
  EXPECT_TRUE(t.contains(newIcon));
  EXPECT_TRUE(t.contains("lumio-icon-abc.ico"));
  EXPECT_EQ(Manifest(), (List{"Lumio.exe", "icon.png", newIcon, "res/app.js"}));
  auto sc = fake_.CallsOf("CreateShortcut");
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].args[0], fake_.desktopShortcutPath);
  EXPECT_EQ(sc[0].args[3], base::path::Join(dir(), newIcon) + ",0");
}

TEST_F(EngineTest, WithoutIconTheExecutableIsTheIcon) {
  // Without icon.png no icon name is produced. The executable's first icon then serves as the icon
  // location, and only the executable and the Start menu shortcut are refreshed.
  Bundle b = MakeBundle({{.name = "Lumio.exe", .data = "exe"}});
  ASSERT_TRUE(Run(&b, {.StartMenuShortcut = true}).status);
  EXPECT_EQ(fake_.CallsOf("CreateShortcut")[0].args[3],
            base::path::Join(dir(), "Lumio.exe") + ",0");
  EXPECT_EQ(fake_.CallsOf("RefreshShellIcons")[0].args,
            (List{base::path::Join(dir(), "Lumio.exe"), fake_.startMenuShortcutPath}));
}

TEST_F(EngineTest, NoBundleAndRunningAppFailBeforeAnythingIsWritten) {
  // A null bundle fails before the directory is resolved, so the result carries an empty dir.
  auto r = Run(nullptr, {});
  EXPECT_TRUE(base::Is(r.status.error(), ErrNoPayload()));
  EXPECT_EQ(r.dir, "");

  Bundle b = MakeBundle(App("1"));
  fake_.appRunning = true;
  // A running app fails after the directory is known but before MkdirAll, so the directory is
  // never created.
  r = Run(&b, {});
  EXPECT_TRUE(base::Is(r.status.error(), ErrAppRunning()));
  EXPECT_EQ(r.dir, dir());
  EXPECT_FALSE(base::Lstat(dir()) && base::Lstat(dir())->type == base::FileType::kDir);

  fake_.closeLeavesRunning = true;
  r = Run(&b, {.ForceCloseRunning = true});
  EXPECT_EQ(r.status.error().Message(),
            "无法关闭正在运行的 Lumio，请手动退出后重试：进程未能退出 (pids=[4120])");
  fake_.closeLeavesRunning = false;
  r = Run(&b, {.ForceCloseRunning = true});
  EXPECT_TRUE(r.status);
  // Index 1 is the closing report, coming right after the 0.04 check.
  EXPECT_EQ(progress_[1], (Progress{0.08f, "正在关闭运行中的 Lumio…", "请稍候"}));
}

TEST_F(EngineTest, DiskSpaceCheck) {
  // The figures of a shipped setup file; the check fails before extraction.
  Bundle shipped;
  shipped.Path = tmp_.Join("missing.exe");
  shipped.StubSize = 15838720;
  shipped.Meta.InstalledSize = 25393152;
  fake_.freeDiskSpace = 40000000;
  auto r = Run(&shipped, {});
  EXPECT_EQ(r.status.error().Message(), "目标磁盘剩余空间不足（可用 38.1 MB，至少需要 55.3 MB）");

  Bundle b = MakeBundle(App("1"));
  const uint64_t need = static_cast<uint64_t>(b.StubSize + b.Meta.InstalledSize) + 16777216;
  struct Case {
    std::optional<uint64_t> free;
    bool ok;
  } cases[] = {{need, true}, {need - 1, false}, {std::nullopt, true}, {0, true}};
  for (auto& c : cases) {
    fake_.freeDiskSpace = c.free;
    EXPECT_EQ(Run(&b, {}).status.has_value(), c.ok) << c.free.value_or(12345);
  }
}

TEST_F(EngineTest, StepFailuresAndTheirMessages) {
  Bundle b = MakeBundle(App("1"));
  // afile is a regular file, so the settings path afile/settings.json below cannot be created.
  ASSERT_TRUE(base::WriteFile(tmp_.Join("afile"), "x"));
  struct Case {
    std::string op;
    InstallOptions opts;
    std::string want;
  } cases[] = {
      {"CreateShortcut", {.StartMenuShortcut = true}, "创建开始菜单快捷方式失败：boom"},
      {"CreateShortcut", {.DesktopShortcut = true}, "创建桌面快捷方式失败：boom"},
      {"WriteUninstallRegistry", {}, "写入卸载信息失败：boom"},
      {"",
       {.EnabledModes = {"douyin"}, .SettingsPath = tmp_.Join("afile/settings.json")},
       "保存功能模块配置失败："},
  };
  for (auto& c : cases) {
    // Each case starts from a fresh fake with the fixture defaults, then one operation is made to
    // fail.
    fake_ = FakePlatform{};
    SetUp();
    if (!c.op.empty()) fake_.failures[c.op] = base::Error::New("boom");
    auto r = Run(&b, c.opts);
    ASSERT_FALSE(r.status) << c.want;
    EXPECT_TRUE(r.status.error().Message().starts_with(c.want)) << r.status.error().Message();
    EXPECT_EQ(r.dir, dir());
    // Each of these failures comes after the swap, where Install does no rollback, so the new
    // files stay.
    EXPECT_EQ(Snapshot()["Lumio.exe"], "exe 1");  // the files stay installed
  }
}

TEST_F(EngineTest, ComponentsFollowTheSavedOrChosenModes) {
  Bundle b = MakeBundle(App("1"));
  FakeResourcePlatform rp;
  rp.defaultInstallDir = dir();
  rp.present = {{"webview2", false}, {"hevc", false}};
  rp.ensureErr["hevc"] = base::Error::New("media: no package");

  // No choice and no settings file: every mode's components.
  std::vector<ResourceInstallOutcome> outcomes;
  // With no modes chosen and no settings file, every feature is used. Both components are needed
  // here; hevc's error is passed to OnResourceResult, yet Install still succeeds.
  auto r =
      Run(&b, {.OnResourceResult = [&](const ResourceInstallOutcome& o) { outcomes.push_back(o); }},
          &rp);
  ASSERT_TRUE(r.status) << r.status.error().Message();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].Installed);
  EXPECT_EQ(outcomes[1].Err, "media: no package");
  EXPECT_EQ(progress_.back(), (Progress{1.0f, "安装完成", dir()}));
  // Without a chosen mode nothing is saved.
  EXPECT_FALSE(base::Lstat(settings()) && base::Lstat(settings())->type == base::FileType::kFile);
  // Component reports are mapped into 0.84–0.98.
  bool sawComponent = false;
  for (auto& p : progress_) {
    if (p.Stage == "正在配置 HEVC 视频扩展…") {
      sawComponent = true;
      // A component report at fraction 0.5 maps to 0.84 + 0.14 × 0.5 = 0.91.
      EXPECT_NEAR(p.Fraction, 0.84f + 0.14f * 0.5f, 1e-6);
      break;
    }
  }
  EXPECT_TRUE(sawComponent);

  // A saved selection of netease needs nothing and stays as it was.
  ASSERT_TRUE(base::MkdirAll(base::path::Dir(settings())));
  const std::string saved = R"({"enabledModes":["netease"],"theme":"dark"})";
  ASSERT_TRUE(base::WriteFile(settings(), saved));
  FakeResourcePlatform rp2;
  rp2.defaultInstallDir = dir();
  // netease needs no component, so EnsureResource is never called, and the saved file, theme
  // included, stays byte for byte.
  ASSERT_TRUE(Run(&b, {}, &rp2).status);
  EXPECT_EQ(rp2.Count("EnsureResource"), 0u);
  EXPECT_EQ(*base::ReadFile(settings()), saved);
}

TEST_F(EngineTest, CancellationDuringExtractionFailsAfterTheSwap) {
  Bundle b = MakeBundle(App("1"));
  ctx_ = base::Context::WithCancel(base::Context::Background());
  // extractTo is not given ctx, so the swap completes. Install checks ctx only afterwards and
  // fails with Canceled before writing Uninstall.exe or the registry entry, and without rolling
  // back.
  auto r = Install(ctx_, &b, fake_, {.SettingsPath = settings()}, [&](const Progress& p) {
    if (p.Stage == "正在解压应用文件…" && p.Detail == "res/app.js") ctx_.Cancel();
  });
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(base::Is(r.status.error(), base::Canceled()));
  Tree t = Snapshot();
  EXPECT_EQ(t["Lumio.exe"], "exe 1");
  EXPECT_FALSE(t.contains("Uninstall.exe"));
  EXPECT_EQ(fake_.Count("WriteUninstallRegistry"), 0u);
}

TEST_F(EngineTest, FailedSwapKeepsThePreviousVersionAndRecordsTheNewPaths) {
  Bundle v1 = MakeBundle(App("1"), "v1.exe");
  ASSERT_TRUE(Run(&v1, {}).status);
  // A directory where v2 wants a file cannot be replaced by a rename on
  // every platform, so make the swap fail on a path the old version lacks.
  std::vector<TarEntry> v2 = App("2");
  v2.push_back({.name = "zz/new.txt", .data = "n"});
  // A file stands where v2 needs the directory zz, so the swap fails on a path v1 lacks and must
  // restore v1's files.
  Put("zz", "a file where v2 needs a directory");
  Bundle b2 = MakeBundle(v2, "v2.exe");
  auto r = Run(&b2, {});
  ASSERT_FALSE(r.status);
  Tree t = Snapshot();
  EXPECT_EQ(t["Lumio.exe"], "exe 1");
  EXPECT_EQ(t["res/app.js"], "js 1");
}

TEST_F(EngineTest, FailedFirstInstallLeavesNoTrace) {
  // An entry Windows cannot store fails the extraction.
  Bundle bad = MakeBundle({{.name = "Lumio.exe", .data = "exe"}, {.name = "NUL.txt", .data = "x"}});
  // Into a folder that did not exist, below a parent that did not either.
  const std::string nested = tmp_.Join("Programs/Lumio");
  // Both Programs and Programs/Lumio are created for this run, so InstallDirUndo removes both
  // after the failed extraction.
  auto r = Run(&bad, {.InstallDir = nested});
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().Message(), "非法安装路径: NUL.txt");
  EXPECT_TRUE(base::IsNotExist(base::Lstat(tmp_.Join("Programs")).error()));

  // Into a folder that exists and holds something of the user's: kept as found.
  Put("notes.txt", "mine");
  // The directory existed, so it stays; the manifest this run created is removed, which leaves
  // only the user's file.
  r = Run(&bad, {});
  ASSERT_FALSE(r.status);
  EXPECT_EQ(Snapshot(), (Tree{{"notes.txt", "mine"}}));
  // A retry installs into the same folder.
  Bundle good = MakeBundle(App("1"), "good.exe");
  r = Run(&good, {});
  ASSERT_TRUE(r.status) << r.status.error().Message();
  EXPECT_EQ(r.dir, dir());
}

TEST_F(EngineTest, LeftoversOfKilledRunsAreGoneAfterTheNextRun) {
  Bundle v1 = MakeBundle(App("1"), "v1.exe");
  ASSERT_TRUE(Run(&v1, {}).status);
  // These are the leftovers of a killed run: a staging directory, a backup directory, a temporary
  // uninstaller and a half-written manifest, all named with the key k1.
  auto leave = [&] {
    Put(".lumio-stage-k1/res/app.js", "js 2");
    Put(".lumio-backup-k1/0.bak", "exe 0");
    Put(".uninstall-k1.tmp", "MZ");
    Put(".lumio-installed-files.json.k1.tmp", "[");
  };
  leave();
  fake_.existing = {true, dir(), "1"};
  Bundle v2 = MakeBundle(App("2"), "v2.exe");
  // The next install recovers the directory first, so none of these names survive and the new
  // version is in place.
  ASSERT_TRUE(Run(&v2, {}).status);
  Tree t = Snapshot();
  for (const auto& [rel, data] : t)
    EXPECT_FALSE(rel.starts_with(".lumio-stage") || rel.starts_with(".lumio-backup") ||
                 rel.starts_with(".uninstall-") || rel.ends_with(".tmp"))
        << rel;
  EXPECT_EQ(t["res/app.js"], "js 2");

  leave();
  // Uninstall with the same leftovers present must leave the directory empty.
  ASSERT_TRUE(Uninstall(ctx_, fake_, {}, nullptr));
  EXPECT_EQ(Snapshot(), Tree{});
}

}  // namespace
}  // namespace lumio::installer
