// Everything the installer engine asks of the operating system beyond plain
// file operations in the install directory. The engine depends only on this
// interface, so its logic runs against a test double on any system; the
// Windows implementation is the only one shipped.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "internal/installer/bundle.h"

namespace lumio::installer {

// A registered installation (the per-user uninstall entry).
struct ExistingInstall {
  bool Found = false;
  std::string InstallDir;  // lexically cleaned; empty when not found
  std::string Version;     // trimmed; may be empty
};

// Receives human-readable progress lines of a component installation.
using DetailFn = std::function<void(std::string_view line)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // On success no process runs the install directory's Lumio.exe any more.
  virtual base::Status CloseRunningApp(const std::string& install_dir) = 0;
  virtual base::Status CreateShortcut(const std::string& link_path, const std::string& target,
                                      const std::string& work_dir, const std::string& icon_location,
                                      const std::string& description) = 0;
  // The per-user default install directory; never fails.
  virtual std::string DefaultInstallDir() = 0;
  // Best effort; always succeeds.
  virtual base::Status DeleteLoginEntry() = 0;
  // Callers ignore the result.
  virtual base::Status DeleteUninstallRegistry() = 0;
  // Empty when no desktop folder is known.
  virtual std::string DesktopShortcutPath() = 0;
  // Never fails; any registry error reports no installation.
  virtual lumio::installer::ExistingInstall ExistingInstall() = 0;
  // Bytes available to the user on the volume holding `path` (which need not exist yet).
  virtual base::Result<uint64_t> FreeDiskSpace(const std::string& path) = 0;
  // True when a process runs the install directory's Lumio.exe.
  virtual base::Result<bool> HasRunningApp(const std::string& install_dir) = 0;
  // Starts the application without waiting for it.
  virtual base::Status LaunchApp(const std::string& exe_path) = 0;
  // Best effort.
  virtual void RefreshShellIcons(std::span<const std::string> paths) = 0;
  virtual base::Status RemoveShortcut(const std::string& link_path) = 0;
  // Best effort; always succeeds.
  virtual base::Status RemoveUserDataDirs() = 0;
  // On success a detached process deletes the uninstaller and the then-empty
  // install directory after this process ends.
  virtual base::Status ScheduleSelfDeleteDir(const std::string& install_dir) = 0;
  // Empty when unknown.
  virtual std::string StartMenuShortcutPath() = 0;
  virtual base::Status WriteUninstallRegistry(const Metadata& meta, const std::string& install_dir,
                                              const std::string& display_icon) = 0;
};

// Optional: checks and provisions runtime components. Found by a type test on
// the Platform object.
class ResourceManager {
 public:
  virtual ~ResourceManager() = default;
  // True when the component is present or its ID is not a known component.
  virtual bool CheckResource(std::string_view id) = 0;
  // Makes the component present; the value is true when it was present already.
  // `detail` may be empty.
  virtual base::Result<bool> EnsureResource(const base::Context& ctx, std::string_view id,
                                            const DetailFn& detail) = 0;
};

// Optional, older form: provisions only the WebView2 runtime.
class webView2Ensurer {
 public:
  virtual ~webView2Ensurer() = default;
  virtual base::Status EnsureWebView2Runtime(const base::Context& ctx, const DetailFn& detail) = 0;
};

}  // namespace lumio::installer
