/*
 * Runs the installer without the wizard. runSilent chooses uninstall or install; each fills an
 * empty directory from an existing install, and install falls back to the platform default. Both
 * operations force running copies closed and pass no progress callback. On failure, one
 * timestamped line is appended to setup-error.log in the directory from silentErrorLogDirFunc, and
 * the message, with the log path added when writing worked, goes to silentErrorNotifier.
 */
#include "cmd/lumio-setup/silent.h"

#include <chrono>

#include "base/context.h"
#include "base/file.h"
#include "base/path.h"
#include "base/timefmt.h"
#include "base/utf.h"
#include "internal/installer/engine.h"
#include "internal/installer/uninstall.h"

namespace lumio::setup {

// Replaceable hooks: a null directory function disables the log, and a null notifier disables the
// message.
std::function<std::string()> silentErrorLogDirFunc = defaultSilentErrorLogDir;
std::function<base::Status(const std::string&, const std::string&)> silentErrorNotifier =
    notifySilentError;

namespace {

constexpr char kLogName[] = "setup-error.log";

// RFC 3339 with seconds, "Z" standing for a zero offset.
std::string localTimestamp() {
  std::string t = base::FormatRFC3339Local(std::chrono::system_clock::now());
  // A zero offset such as "T10:00:00+00:00" becomes "T10:00:00Z"; any other offset is kept.
  if (t.ends_with("+00:00")) t.replace(t.size() - 6, 6, "Z");
  return t;
}

void notify(const std::string& title, const std::string& message) {
  // The result is not looked at: there is nobody left to tell.
  if (silentErrorNotifier) (void)silentErrorNotifier(title, message);
}

bool isFile(const std::string& path) {
  auto info = base::Stat(path);
  // True for anything that exists and is not a directory.
  return info && info->type != base::FileType::kDir && info->type != base::FileType::kMissing;
}

base::Status silentUninstall(const std::string& dir, installer::Platform& platform) {
  std::string target = dir;
  if (target.empty()) {
    // With no directory given and no install found, the target stays empty and is passed on as it
    // is.
    if (auto existing = platform.ExistingInstall(); existing.Found) target = existing.InstallDir;
  }
  auto st = installer::Uninstall(
      base::Context::Background(), platform,
      {.InstallDir = target, .RemoveUserData = false, .ForceCloseRunning = true}, nullptr);
  if (st) return {};
  const std::string log = writeSilentErrorLog("silent-uninstall", st.error());
  std::string message = "静默卸载失败：" + st.error().Message();
  if (!log.empty()) message += "\n\n错误日志：" + log;
  notify("Lumio 卸载失败", message);
  return st;
}

base::Status silentInstall(bool launch, const std::string& dir,
                           const std::vector<std::string>& modes, const installer::Bundle* bundle,
                           installer::Platform& platform) {
  std::string target = dir;
  if (target.empty()) {
    auto existing = platform.ExistingInstall();
    // Same precedence as the wizard: the given directory, then a found install with a non-empty
    // path, then the platform default.
    target = existing.Found && !existing.InstallDir.empty() ? existing.InstallDir
                                                            : platform.DefaultInstallDir();
  }
  const std::string exeName =
      bundle && !bundle->Meta.ExeName.empty() ? bundle->Meta.ExeName : "Lumio.exe";

  installer::InstallOptions opts;
  opts.InstallDir = target;
  opts.DesktopShortcut = false;
  // A silent run never adds a desktop shortcut but always asks for the Start menu one.
  opts.StartMenuShortcut = true;
  opts.LaunchAfter = launch;
  opts.ForceCloseRunning = true;
  opts.EnabledModes = modes;
  auto result = installer::Install(base::Context::Background(), bundle, platform, opts, nullptr);

  if (!result.status) {
    const base::Error& err = result.status.error();
    const std::string log = writeSilentErrorLog("silent-install", err);
    // Whatever the directory holds now is the previous version when the
    // swap was rolled back: start it again so the user keeps a working app.
    bool restarted = false;
    if (launch) {
      // The engine's reported directory is preferred. The app is relaunched only if the executable
      // exists as a file, and restarted is set only when LaunchApp succeeds.
      const std::string from = !result.dir.empty() ? result.dir : target;
      if (!from.empty()) {
        const std::string exe = base::path::Join(from, exeName);
        if (isFile(exe)) restarted = platform.LaunchApp(exe).has_value();
      }
    }
    std::string message = "静默更新失败：" + err.Message();
    if (restarted) message += "\n\n已保留并重新启动原有版本。";
    if (!log.empty()) message += "\n错误日志：" + log;
    notify("Lumio 更新失败", message);
    return result.status;
  }
  // A failed launch after a successful install is returned as the result, with no log line and no
  // notification.
  if (launch) return platform.LaunchApp(base::path::Join(result.dir, exeName));
  return {};
}

}  // namespace

base::Status runSilent(bool /*silent*/, bool uninstall, bool launch, const std::string& dir,
                       const std::vector<std::string>& modes, const installer::Bundle* bundle,
                       installer::Platform& platform) {
  if (uninstall) return silentUninstall(dir, platform);
  return silentInstall(launch, dir, modes, bundle, platform);
}

std::string formatSilentErrorLine(const std::string& time, const std::string& operation,
                                  const base::Error& err) {
  return "[" + time + "] " + operation + " failed: " + err.Message() + "\n";
}

std::string writeSilentErrorLog(const std::string& operation, const base::Error& err) {
  // Returns the log path, or "" when there is no hook, the directory is blank, or creating the
  // directory or opening the file fails. Write and Close failures are ignored, and the path is
  // still returned.
  if (!silentErrorLogDirFunc) return "";
  const std::string dir(base::TrimSpace(silentErrorLogDirFunc()));
  if (dir.empty()) return "";
  if (!base::MkdirAll(dir, 0755)) return "";
  const std::string path = base::path::Join(dir, kLogName);
  const std::string line = formatSilentErrorLine(localTimestamp(), operation, err);
  auto f = openLogForAppend(path);
  if (!f) return "";
  (void)f->Write(line);
  (void)f->Close();
  return path;
}

std::string defaultSilentErrorLogDir() {
  std::string cache;
  // Chosen at compile time by the native path style.
  if constexpr (base::path::kNative == base::path::Style::kWindows) {
    cache = base::Getenv("LocalAppData");
  } else {
    cache = base::Getenv("XDG_CACHE_HOME");
    // A relative or unset XDG_CACHE_HOME is ignored in favour of HOME/.cache; with neither set,
    // the temp directory is used below.
    if (!base::path::IsAbs(cache)) {
      const std::string home = base::Getenv("HOME");
      cache = home.empty() ? "" : base::path::Join(home, ".cache");
    }
  }
  if (base::TrimSpace(cache).empty()) return base::path::Join(base::TempDir(), "Lumio");
  return base::path::Join(cache, "Lumio");
}

base::Status notifySilentError(const std::string& title, const std::string& message) {
  // Text holding a NUL byte is refused before the message box is shown.
  if (title.find('\0') != std::string::npos || message.find('\0') != std::string::npos) {
    return base::Fail("invalid argument: text holds a NUL character");
  }
  return showErrorMessageBox(title, message);
}

}  // namespace lumio::setup
