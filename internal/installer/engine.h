// The install procedure behind both the wizard and the silent install or
// update: check the target, close a running copy, extract and swap the files
// in, write the uninstaller, shortcuts, uninstall entry and settings, and
// provision runtime components, reporting progress throughout. An update is
// an install into the registered directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "internal/installer/bundle.h"
#include "internal/installer/platform.h"
#include "internal/installer/progress.h"
#include "internal/installer/resources.h"

namespace lumio::installer {

// The description of the shortcuts the installer creates.
inline constexpr char kShortcutDescription[] = "Lumio 原生桌面视频客户端";

struct InstallOptions {
  std::string InstallDir;  // empty: the registered installation's directory, else the default
  bool DesktopShortcut = false;
  bool StartMenuShortcut = false;
  bool LaunchAfter = false;  // carried for the caller, which does the launch
  bool ForceCloseRunning = false;
  std::vector<std::string> EnabledModes;  // empty keeps the saved selection
  std::string SettingsPath;               // empty: UserSettingsPath()
  std::function<void(const ResourceInstallOutcome&)> OnResourceResult;
};

struct InstallResult {
  std::string dir;      // the resolved install directory (also on failure, once known)
  base::Status status;  // success or the failure
};

// `bundle` null means the setup file carries no payload.
InstallResult Install(const base::Context& ctx, const Bundle* bundle, Platform& platform,
                      const InstallOptions& opts, const ProgressFn& progress);

}  // namespace lumio::installer
