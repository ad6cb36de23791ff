/*
 * Removes an installation in a fixed order and reports progress at set fractions. The directory
 * comes from the options, then the registered install, then the platform default. Files are
 * removed first, through a Root opened on that directory, after recovery and after the file list
 * is saved again. Only after that does it touch shortcuts, registry entries and user data, and
 * only for the registered installation. Last, it schedules deletion of the directory itself.
 */
#include "internal/installer/uninstall.h"

#include <vector>

#include "base/path.h"
#include "base/root.h"
#include "base/utf.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/recovery.h"

namespace lumio::installer {

namespace {

// Does nothing when no progress callback is set.
void report(const ProgressFn& progress, float f, std::string stage, std::string detail = "") {
  if (progress) progress(Progress{f, std::move(stage), std::move(detail)});
}

}  // namespace

base::Status Uninstall(const base::Context& ctx, Platform& platform, const UninstallOptions& opts,
                       const ProgressFn& progress) {
  const ExistingInstall existing = platform.ExistingInstall();
  std::string dir(base::TrimSpace(opts.InstallDir));
  if (dir.empty()) dir = existing.InstallDir;
  if (dir.empty()) dir = platform.DefaultInstallDir();
  dir = base::path::Clean(dir);

  report(progress, 0.08f, "正在检查运行状态…", dir);
  // A cancelled context stops the run here, before anything is changed.
  if (auto err = ctx.Err(); !err.IsNull()) return base::Fail(err);

  auto root = base::Root::Open(dir);
  if (!root) return base::Fail(base::Wrap("无法打开 Lumio 安装目录：", root.error()));
  // What an earlier, killed run left behind goes first, so nothing of it stays.
  if (auto st = recoverInstallDir(*root); !st) return st;
  auto list = readInstalledFiles(*root);
  if (!list) return base::Fail(base::Wrap("读取安装文件清单失败：", list.error()));
  // The read succeeded but found no file list, so the directory is not treated as an installation.
  if (!*list) return base::Fail("指定目录没有找到 Lumio 安装文件");

  // Shortcuts, the uninstall entry and user data belong to the registered
  // installation; uninstalling some other copy leaves them alone.
  const bool registered = !existing.Found || sameInstallDir(dir, existing.InstallDir);

  // If the check itself fails, running is an error and the uninstall goes on as if nothing were
  // running.
  auto running = platform.HasRunningApp(dir);
  if (running && *running) {
    if (!opts.ForceCloseRunning) return base::Fail(ErrAppRunning());
    report(progress, 0.16f, "正在关闭运行中的 Lumio…", "请稍候");
    if (auto st = platform.CloseRunningApp(dir); !st) {
      return base::Fail(base::Wrap("无法关闭正在运行的 Lumio，请手动退出后重试：", st.error()));
    }
  }

  report(progress, 0.30f, "正在删除应用文件…", dir);
  // Persist the list first (a fallback list included) so an interrupted
  // uninstall can be run again.
  if (auto st = writeInstalledFiles(*root, **list); !st) {
    return base::Fail(base::Wrap("保存卸载文件清单失败：", st.error()));
  }
  if (auto st = removeApplicationFiles(*root, **list); !st) {
    return base::Fail(base::Wrap("删除应用文件失败：", st.error()));
  }
  // The root is closed before the platform steps and before the directory is handed to
  // ScheduleSelfDeleteDir.
  if (auto st = root->Close(); !st) return st;

  if (registered) {
    report(progress, 0.32f, "正在移除快捷方式…");
    std::vector<std::string> links;
    // Empty paths are skipped; a failed removal is ignored, and the path is still passed to
    // RefreshShellIcons.
    for (std::string p : {platform.StartMenuShortcutPath(), platform.DesktopShortcutPath()}) {
      if (p.empty()) continue;
      (void)platform.RemoveShortcut(p);
      links.push_back(p);
    }
    platform.RefreshShellIcons(links);

    report(progress, 0.52f, "正在清理系统注册信息…");
    (void)platform.DeleteUninstallRegistry();
    (void)platform.DeleteLoginEntry();

    // User data is removed only when asked for and only for the registered installation.
    if (opts.RemoveUserData) {
      report(progress, 0.68f, "正在清理本机设置与缓存…");
      (void)platform.RemoveUserDataDirs();
    }
  }

  report(progress, 0.95f, "正在收尾清理…");
  // A failure here is reported even though the application files are already gone.
  if (auto st = platform.ScheduleSelfDeleteDir(dir); !st) {
    return base::Fail(base::Wrap("安排卸载程序清理失败：", st.error()));
  }
  report(progress, 1.0f, "卸载完成", dir);
  return {};
}

}  // namespace lumio::installer
