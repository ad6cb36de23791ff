/*
 * Implements the recording test double. Each Platform override first goes through Record, which
 * runs onCall, appends the operation name and its string arguments to the log under the mutex, and
 * returns any failure injected for that name. The override then answers from the public fields.
 * Overrides that discard Record's status cannot be made to fail, though the call is still logged.
 * The query helpers all read one locked copy of the log.
 */
#include "internal/installer/fake_platform.h"

#include "base/file.h"
#include "base/path.h"

namespace lumio::installer::testing {

base::Status FakePlatform::Record(const std::string& op, std::vector<std::string> args) {
  // onCall runs before the lock is taken, so a callback may call Calls or Ops without deadlocking;
  // it sees the log without the current call.
  if (onCall) onCall(op);
  std::lock_guard lock(*mu_);
  // The call is logged before the failure check, so injected failures still show up in Calls.
  calls_.push_back({op, std::move(args)});
  if (auto it = failures.find(op); it != failures.end()) return base::Fail(it->second);
  return {};
}

std::vector<FakePlatform::Call> FakePlatform::Calls() const {
  std::lock_guard lock(*mu_);
  // Returns a copy so callers can scan it without holding the lock while other threads keep
  // recording.
  return calls_;
}

std::vector<FakePlatform::Call> FakePlatform::CallsOf(const std::string& op) const {
  std::vector<Call> out;
  // Filters one snapshot and keeps call order.
  for (auto& c : Calls()) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

size_t FakePlatform::Count(const std::string& op) const { return CallsOf(op).size(); }

std::vector<std::string> FakePlatform::Ops() const {
  std::vector<std::string> out;
  for (auto& c : Calls()) out.push_back(c.op);
  return out;
}

base::Status FakePlatform::CloseRunningApp(const std::string& install_dir) {
  // An injected failure returns here, before appRunning is touched.
  if (auto st = Record("CloseRunningApp", {install_dir}); !st) return st;
  // The failure comes after the call is logged and leaves appRunning unchanged, so a later
  // HasRunningApp still reports true.
  if (closeLeavesRunning) return base::Fail("进程未能退出 (pids=[4120])");
  appRunning = false;
  return {};
}

base::Status FakePlatform::CreateShortcut(const std::string& link_path, const std::string& target,
                                          const std::string& work_dir,
                                          const std::string& icon_location,
                                          const std::string& description) {
  if (auto st = Record("CreateShortcut", {link_path, target, work_dir, icon_location, description});
      !st) {
    return st;
  }
  // With real files switched off, the call is only logged.
  if (!shortcutsWriteFiles) return {};
  // The parent directory is created first so a link path inside a fresh directory works; the
  // file's text names the target and icon so a test can read them back.
  if (auto st = base::MkdirAll(base::path::Dir(link_path)); !st) return st;
  return base::WriteFile(link_path, "shortcut to " + target + " icon " + icon_location);
}

// The injected failure is ignored here, and likewise for the other queries returning plain values.
std::string FakePlatform::DefaultInstallDir() {
  (void)Record("DefaultInstallDir", {});
  return defaultInstallDir;
}

// Always succeeds; an entry in failures only shows up in the log.
base::Status FakePlatform::DeleteLoginEntry() {
  (void)Record("DeleteLoginEntry", {});
  return {};
}

// Returns Record's status directly, so a failure can be injected for this operation.
base::Status FakePlatform::DeleteUninstallRegistry() {
  return Record("DeleteUninstallRegistry", {});
}

std::string FakePlatform::DesktopShortcutPath() {
  (void)Record("DesktopShortcutPath", {});
  return desktopShortcutPath;
}

lumio::installer::ExistingInstall FakePlatform::ExistingInstall() {
  (void)Record("ExistingInstall", {});
  return existing;
}

base::Result<uint64_t> FakePlatform::FreeDiskSpace(const std::string& path) {
  // Converts the Status failure into the Result's error.
  if (auto st = Record("FreeDiskSpace", {path}); !st) return base::Fail(st.error());
  // An unset freeDiskSpace makes the query fail even with no injected failure.
  if (!freeDiskSpace) return base::Fail("GetDiskFreeSpaceExW: the device is not ready");
  return *freeDiskSpace;
}

base::Result<bool> FakePlatform::HasRunningApp(const std::string& install_dir) {
  if (auto st = Record("HasRunningApp", {install_dir}); !st) return base::Fail(st.error());
  // Reports appRunning, which a successful CloseRunningApp clears.
  return appRunning;
}

base::Status FakePlatform::LaunchApp(const std::string& exe_path) {
  return Record("LaunchApp", {exe_path});
}

// Each path becomes one argument; the method returns nothing, so a failure cannot surface.
void FakePlatform::RefreshShellIcons(std::span<const std::string> paths) {
  (void)Record("RefreshShellIcons", {paths.begin(), paths.end()});
}

base::Status FakePlatform::RemoveShortcut(const std::string& link_path) {
  if (auto st = Record("RemoveShortcut", {link_path}); !st) return st;
  // Removes the file only when CreateShortcut would have written one; Remove's status is passed
  // back.
  if (shortcutsWriteFiles) return base::Remove(link_path);
  return {};
}

base::Status FakePlatform::RemoveUserDataDirs() {
  (void)Record("RemoveUserDataDirs", {});
  return {};
}

base::Status FakePlatform::ScheduleSelfDeleteDir(const std::string& install_dir) {
  return Record("ScheduleSelfDeleteDir", {install_dir});
}

std::string FakePlatform::StartMenuShortcutPath() {
  (void)Record("StartMenuShortcutPath", {});
  return startMenuShortcutPath;
}

base::Status FakePlatform::WriteUninstallRegistry(const Metadata& meta,
                                                  const std::string& install_dir,
                                                  const std::string& display_icon) {
  // Only the Version field of the metadata is logged.
  return Record("WriteUninstallRegistry", {meta.Version, install_dir, display_icon});
}

bool FakeResourcePlatform::CheckResource(std::string_view id) {
  (void)Record("CheckResource", {std::string(id)});
  auto it = present.find(std::string(id));
  // An ID missing from present counts as present; only an explicit false reports it missing.
  return it == present.end() || it->second;
}

base::Result<bool> FakeResourcePlatform::EnsureResource(const base::Context&, std::string_view id,
                                                        const DetailFn& detail) {
  (void)Record("EnsureResource", {std::string(id)});
  std::string key(id);
  // Detail lines are sent before the failure check, so the callback fires even when Ensure fails.
  if (detail) {
    for (auto& line : detailLines) detail(line);
  }
  // An injected error returns before present is updated, so the resource stays missing.
  if (auto it = ensureErr.find(key); it != ensureErr.end()) return base::Fail(it->second);
  auto it = present.find(key);
  // Reports the state before this call, then marks it present: with present["x"] = false, the
  // first Ensure of "x" returns false and the second true.
  bool already = it == present.end() || it->second;
  present[key] = true;
  return already;
}

base::Status FakeWebView2Platform::EnsureWebView2Runtime(const base::Context&,
                                                         const DetailFn& detail) {
  (void)Record("EnsureWebView2Runtime", {});
  if (detail) {
    for (auto& line : detailLines) detail(line);
  }
  // A null ensureErr means success.
  if (!ensureErr.IsNull()) return base::Fail(ensureErr);
  return {};
}

}  // namespace lumio::installer::testing
