// The uninstall procedure behind the uninstall wizard and the silent
// uninstall: remove exactly the files the manifest lists, then the
// registration (shortcuts, uninstall entry, login entry, optionally the
// user's data), and schedule the removal of the uninstaller itself and of the
// emptied install directory.
//
// Steps, numbered the same in uninstall.cpp:
//   1. Resolve the directory (option, else the registered one, else the default).
//   2. Open it as the install root and read the manifest (or the fallback list).
//   3. Close a running application when allowed.
//   4. Persist the list, so an interrupted uninstall can be run again.
//   5. Remove the listed files, Uninstall.exe (unless it is the running
//      program) and the manifest.
//   6. Only for the registered installation: shortcuts, uninstall entry,
//      login entry, and the user's data on request (all best effort).
//   7. Schedule the clean-up process.
//
// Thread: runs on the caller's background task; `progress` is called there.
// Failure: the first failing step's error, wrapped in its message; the
// manifest then still lists every listed file that is left on disk.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "internal/installer/platform.h"
#include "internal/installer/progress.h"

namespace lumio::installer {

struct UninstallOptions {
  std::string InstallDir;  // empty: the registered installation, else the default directory
  bool RemoveUserData = false;
  bool ForceCloseRunning = false;
};

base::Status Uninstall(const base::Context& ctx, Platform& platform, const UninstallOptions& opts,
                       const ProgressFn& progress);

}  // namespace lumio::installer
