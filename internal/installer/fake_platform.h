// A Platform test double: records every call with its arguments, answers from
// plain fields, and fails any operation on request. The optional component
// interfaces are switched on by choosing one of the derived classes, since the
// engine finds them by a type test.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/installer/platform.h"

namespace lumio::installer::testing {

class FakePlatform : public Platform {
 public:
  struct Call {
    std::string op;
    std::vector<std::string> args;
  };

  // Answers.
  lumio::installer::ExistingInstall existing;
  std::string defaultInstallDir;
  std::string desktopShortcutPath;
  std::string startMenuShortcutPath;
  std::optional<uint64_t> freeDiskSpace;  // nullopt: the query fails
  bool appRunning = false;
  bool closeLeavesRunning = false;  // CloseRunningApp fails and the app keeps running
  // Shortcuts are real files so that "a shortcut exists" can be seen on disk.
  bool shortcutsWriteFiles = true;

  // An operation named here fails with the given error (e.g. "WriteUninstallRegistry").
  std::map<std::string, base::Error> failures;
  // Called at the start of every recorded operation (to cancel a context mid-way, say).
  std::function<void(const std::string& op)> onCall;

  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(const std::string& op) const;
  size_t Count(const std::string& op) const;
  // Operation names in call order.
  std::vector<std::string> Ops() const;

  base::Status CloseRunningApp(const std::string& install_dir) override;
  base::Status CreateShortcut(const std::string& link_path, const std::string& target,
                              const std::string& work_dir, const std::string& icon_location,
                              const std::string& description) override;
  std::string DefaultInstallDir() override;
  base::Status DeleteLoginEntry() override;
  base::Status DeleteUninstallRegistry() override;
  std::string DesktopShortcutPath() override;
  lumio::installer::ExistingInstall ExistingInstall() override;
  base::Result<uint64_t> FreeDiskSpace(const std::string& path) override;
  base::Result<bool> HasRunningApp(const std::string& install_dir) override;
  base::Status LaunchApp(const std::string& exe_path) override;
  void RefreshShellIcons(std::span<const std::string> paths) override;
  base::Status RemoveShortcut(const std::string& link_path) override;
  base::Status RemoveUserDataDirs() override;
  base::Status ScheduleSelfDeleteDir(const std::string& install_dir) override;
  std::string StartMenuShortcutPath() override;
  base::Status WriteUninstallRegistry(const Metadata& meta, const std::string& install_dir,
                                      const std::string& display_icon) override;

 protected:
  // Records the call; returns the injected failure for `op`, if any.
  base::Status Record(const std::string& op, std::vector<std::string> args);

 private:
  // Behind a pointer so a test can start over with `fake = FakePlatform{}`.
  std::unique_ptr<std::mutex> mu_ = std::make_unique<std::mutex>();
  std::vector<Call> calls_;
};

// With the ResourceManager interface.
class FakeResourcePlatform : public FakePlatform, public ResourceManager {
 public:
  std::map<std::string, bool> present;           // component ID → present (absent: true)
  std::map<std::string, base::Error> ensureErr;  // component ID → EnsureResource failure
  std::vector<std::string> detailLines;          // sent to the detail callback on every Ensure

  bool CheckResource(std::string_view id) override;
  base::Result<bool> EnsureResource(const base::Context& ctx, std::string_view id,
                                    const DetailFn& detail) override;
};

// With only the webView2Ensurer interface.
class FakeWebView2Platform : public FakePlatform, public webView2Ensurer {
 public:
  base::Error ensureErr;
  std::vector<std::string> detailLines;

  base::Status EnsureWebView2Runtime(const base::Context& ctx, const DetailFn& detail) override;
};

}  // namespace lumio::installer::testing
