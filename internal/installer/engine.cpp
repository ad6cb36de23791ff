#include "internal/installer/engine.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/file.h"
#include "base/path.h"
#include "base/root.h"
#include "base/utf.h"
#include "internal/installer/archive_path.h"
#include "internal/installer/features.h"
#include "internal/installer/format_bytes.h"
#include "internal/installer/icon.h"
#include "internal/installer/install_dir.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/payload.h"
#include "internal/installer/recovery.h"
#include "internal/installer/settings.h"

namespace lumio::installer {

namespace {

constexpr int64_t kDiskMargin = 16 * 1024 * 1024;

// "lumio-icon-" + eight hexadecimal digits + ".ico": an icon file of an
// earlier version.
bool isVersionedIconName(std::string_view name) {
  constexpr std::string_view kPrefix = "lumio-icon-", kSuffix = ".ico";
  if (name.size() != kPrefix.size() + 8 + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  return std::all_of(name.begin() + kPrefix.size(), name.end() - kSuffix.size(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

base::Error manifestError(const base::Error& e) { return base::Wrap("写入安装文件清单失败：", e); }

// The directory and its missing ancestors, outermost first: what creating
// the directory will make.
std::vector<std::string> missingDirs(const std::string& dir) {
  std::vector<std::string> out;
  for (std::string d = base::path::Clean(dir);;) {
    auto info = base::Lstat(d);
    if (info || !base::IsNotExist(info.error())) break;
    out.push_back(d);
    std::string parent = base::path::Dir(d);
    if (parent == d) break;
    d = std::move(parent);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Undoes what an installation made before its files were in place, so a
// failure there leaves the directory as it was found: the manifest when
// there was none, and the directories created for the installation (the
// swap's rollback has already removed the files and directories below).
// Rollback runs only on failures up to the end of the swap; afterwards the
// new files stay, whatever fails later.
class InstallDirUndo {
 public:
  explicit InstallDirUndo(const std::string& dir) : made_(missingDirs(dir)) {}
  void SetManifestCreated(bool created) { manifestCreated_ = created; }
  void Rollback(std::optional<base::Root>& root) {
    if (root) {
      if (manifestCreated_) (void)root->Remove(kManifestName);
      (void)root->Close();
      root.reset();
    }
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (!base::Remove(*it)) break;  // not empty: something else is in there
    }
  }

 private:
  std::vector<std::string> made_;
  bool manifestCreated_ = false;
};

class Reporter {
 public:
  explicit Reporter(const ProgressFn& fn) : fn_(fn) {}
  void operator()(float f, std::string stage, std::string detail = "") const {
    if (fn_) fn_(Progress{f, std::move(stage), std::move(detail)});
  }

 private:
  const ProgressFn& fn_;
};

}  // namespace

InstallResult Install(const base::Context& ctx, const Bundle* bundle, Platform& platform,
                      const InstallOptions& opts, const ProgressFn& progress) {
  const Reporter report(progress);
  if (!bundle) return {"", base::Fail(ErrNoPayload())};
  const Metadata& meta = bundle->Meta;

  std::string dir = ResolveInstallDir(opts.InstallDir, platform.ExistingInstall().InstallDir);
  if (dir.empty()) dir = platform.DefaultInstallDir();
  auto fail = [&](base::Error e) { return InstallResult{dir, base::Fail(std::move(e))}; };

  report(0.04f, "正在检查运行环境…", dir);
  if (auto err = ctx.Err(); !err.IsNull()) return fail(err);

  auto running = platform.HasRunningApp(dir);
  if (running && *running) {
    if (!opts.ForceCloseRunning) return fail(ErrAppRunning());
    report(0.08f, "正在关闭运行中的 Lumio…", "请稍候");
    if (auto st = platform.CloseRunningApp(dir); !st) {
      return fail(base::Wrap("无法关闭正在运行的 Lumio，请手动退出后重试：", st.error()));
    }
  }

  InstallDirUndo undo(dir);
  std::optional<base::Root> root;
  // Failures from here to the end of the swap leave the directory as found.
  auto failEarly = [&](base::Error e) {
    undo.Rollback(root);
    return fail(std::move(e));
  };
  if (auto st = base::MkdirAll(dir, 0755); !st) return failEarly(st.error());

  if (meta.InstalledSize > 0) {
    auto free = platform.FreeDiskSpace(dir);
    if (free && *free > 0) {
      const uint64_t need =
          static_cast<uint64_t>(std::max<int64_t>(bundle->StubSize, 0) + meta.InstalledSize) +
          kDiskMargin;
      if (*free < need) {
        return failEarly(base::Error::New("目标磁盘剩余空间不足（可用 " + FormatBytes(*free) +
                                          "，至少需要 " + FormatBytes(need) + "）"));
      }
    }
  }

  auto opened = base::Root::Open(dir);
  if (!opened) return failEarly(opened.error());
  root = std::move(*opened);
  // An earlier run that was killed is finished or undone before anything else.
  if (auto st = recoverInstallDir(*root); !st) return failEarly(st.error());

  undo.SetManifestCreated(!hasInstalledFile(*root, kManifestName));
  auto read = readInstalledFiles(*root);
  if (!read) return failEarly(read.error());
  std::vector<std::string> files = read->value_or(std::vector<std::string>{});
  if (auto st = writeInstalledFiles(*root, files); !st) {
    return failEarly(manifestError(st.error()));
  }

  report(0.12f, "正在解压应用文件…", "共 " + std::to_string(meta.FileCount) + " 个文件");
  auto onExtract = [&](int64_t done, int64_t total, const std::string& rel) {
    float f = 0.12f;
    if (total >= 1) {
      f += 0.58f * static_cast<float>(std::min(1.0, static_cast<double>(done) / total));
    }
    report(f, "正在解压应用文件…", rel);
  };
  // Record each file before it is placed, so the manifest covers every file
  // that may be on disk even if the swap is interrupted. All of them are
  // recorded in one durable write before the swap starts: a write per file
  // (each flushed to the disk) would cost more than the whole extraction of a
  // payload with many small files.
  auto beforeSwap = [&](const std::vector<std::string>& rels) -> base::Status {
    const size_t before = files.size();
    for (const auto& rel : rels) {
      if (std::find(files.begin(), files.begin() + before, rel) == files.begin() + before) {
        files.push_back(rel);
      }
    }
    if (files.size() == before) return {};
    if (auto st = writeInstalledFiles(*root, files); !st)
      return base::Fail(manifestError(st.error()));
    return {};
  };
  auto beforeReplace = [&](const std::string& rel) -> base::Status {
    if (std::find(files.begin(), files.end(), rel) != files.end()) return {};
    files.push_back(rel);
    if (auto st = writeInstalledFiles(*root, files); !st)
      return base::Fail(manifestError(st.error()));
    return {};
  };
  if (auto st = extractTo(*bundle, *root, onExtract, beforeReplace, {.beforeSwap = beforeSwap});
      !st) {
    return failEarly(st.error());
  }

  if (auto err = ctx.Err(); !err.IsNull()) return fail(err);

  report(0.72f, "正在写入卸载程序…", "Uninstall.exe");
  if (auto st = bundle->CopyStubTo(base::path::Join(dir, "Uninstall.exe")); !st) {
    return fail(base::Wrap("写入卸载程序失败：", st.error()));
  }

  const std::string appPath =
      base::path::Join(dir, meta.ExeName.empty() ? "Lumio.exe" : meta.ExeName);

  VersionedIconFile icon = versionedIcon(*root);
  if (!icon.name.empty() && !root->WriteFile(icon.name, icon.ico, 0644)) icon = {};

  std::string iconLocation = appPath + ",0";
  if (!icon.name.empty()) {
    if (std::find(files.begin(), files.end(), icon.name) == files.end()) {
      files.push_back(icon.name);
      if (auto st = writeInstalledFiles(*root, files); !st) return fail(manifestError(st.error()));
    }
    // Icons of earlier versions: delete them, and keep listing only those
    // that could not be deleted.
    std::vector<std::string> kept;
    for (auto& f : files) {
      if (f != icon.name && isVersionedIconName(f) && removeInstalledFile(*root, f)) continue;
      kept.push_back(std::move(f));
    }
    files = std::move(kept);
    iconLocation = base::path::Join(dir, icon.name) + ",0";
  }
  if (auto st = writeInstalledFiles(*root, files); !st) return fail(manifestError(st.error()));

  std::vector<std::string> refresh{appPath};
  if (!icon.name.empty()) refresh.push_back(base::path::Join(dir, icon.name));

  report(0.76f, "正在创建快捷方式…");
  if (opts.StartMenuShortcut) {
    if (std::string link = platform.StartMenuShortcutPath(); !link.empty()) {
      if (auto st = platform.CreateShortcut(link, appPath, dir, iconLocation, kShortcutDescription);
          !st) {
        return fail(base::Wrap("创建开始菜单快捷方式失败：", st.error()));
      }
      refresh.push_back(link);
    }
  }
  if (std::string link = platform.DesktopShortcutPath(); !link.empty()) {
    // An existing desktop shortcut is rewritten on every update (it gets the
    // new icon) even when the option is off.
    auto exists = base::Lstat(link);
    if (opts.DesktopShortcut || (exists && exists->type != base::FileType::kMissing)) {
      if (auto st = platform.CreateShortcut(link, appPath, dir, iconLocation, kShortcutDescription);
          !st) {
        return fail(base::Wrap("创建桌面快捷方式失败：", st.error()));
      }
      refresh.push_back(link);
    }
  }

  report(0.80f, "正在写入系统注册信息…");
  if (auto st = platform.WriteUninstallRegistry(meta, dir, iconLocation); !st) {
    return fail(base::Wrap("写入卸载信息失败：", st.error()));
  }
  platform.RefreshShellIcons(refresh);

  std::string settingsPath(base::TrimSpace(opts.SettingsPath));
  if (settingsPath.empty()) settingsPath = UserSettingsPath();
  std::vector<std::string> modes = NormalizeFeatureIDs(opts.EnabledModes);
  if (!modes.empty()) {
    report(0.82f, "正在保存功能模块配置…", FormatFeatureNames(modes));
    if (auto st = WriteEnabledModes(settingsPath, modes); !st) {
      return fail(base::Wrap("保存功能模块配置失败：", st.error()));
    }
  } else {
    EnabledModes saved = ReadEnabledModes(settingsPath);
    modes = saved.found ? saved.ids : AllFeatureIDs();
  }

  auto outcomes = EnsureResources(ctx, platform, modes, [&](const Progress& p) {
    report(0.84f + 0.14f * p.Fraction, p.Stage, p.Detail);
  });
  if (opts.OnResourceResult) {
    for (const auto& o : outcomes) opts.OnResourceResult(o);
  }

  report(1.0f, "安装完成", dir);
  return {dir, {}};
}

}  // namespace lumio::installer
