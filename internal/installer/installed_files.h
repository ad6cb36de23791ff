// The installed-files manifest: every file the installer placed, so the
// uninstaller (uninstall.h) removes exactly those and nothing the user put
// into the install directory. Also the safe removal of listed files.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/root.h"

namespace lumio::installer {

// The manifest's list; nullopt means no installation is present (no manifest
// and no Lumio.exe). A missing or unreadable manifest beside Lumio.exe gives
// the fallback list of the files older installers placed.
base::Result<std::optional<std::vector<std::string>>> readInstalledFiles(base::Root& root);
// Sorts and de-duplicates `list` in place, then replaces the manifest atomically.
base::Status writeInstalledFiles(base::Root& root, std::vector<std::string>& list);
// True when `name` is a regular file (a final link is not followed).
bool hasInstalledFile(base::Root& root, std::string_view name);

// Removes one listed file (local form) and then its emptied parent
// directories. Never removes directories or links, and never anything below a
// link: such entries are left alone without error.
base::Status removeInstalledFile(base::Root& root, std::string_view local);
// Removes the listed files, then Uninstall.exe (unless it is the running
// program), then the manifest itself. A file that cannot be removed does not
// stop the rest: everything else goes, the manifest is rewritten to list
// what is left, and the error counts and names (the first three) what is left,
// wrapping the first failure.
base::Status removeApplicationFiles(base::Root& root, std::span<const std::string> list);

// True when both paths exist and are the same directory (by identity, not name).
bool sameInstallDir(const std::string& a, const std::string& b);
// True when the running program is the directory's Uninstall.exe.
bool isRunningUninstaller(const std::string& dir);
// Where isRunningUninstaller finds the running program (tests replace it).
extern std::function<base::Result<std::string>()> runningExecutablePath;

}  // namespace lumio::installer
