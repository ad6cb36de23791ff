// The application's per-user settings file as far as setup touches it: the
// enabled feature modes ("enabledModes") and the start mode ("mode"). Every
// other member belongs to the application and is preserved.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace lumio::installer {

// %APPDATA%\Lumio\settings.json (the per-user configuration directory), or ""
// when that directory is unknown.
std::string UserSettingsPath();

struct EnabledModes {
  std::vector<std::string> ids;
  bool found = false;
};
// Unreadable or malformed files count as no saved selection.
EnabledModes ReadEnabledModes(const std::string& path);
// Merges the selection into the file and replaces it atomically.
base::Status WriteEnabledModes(const std::string& path, std::span<const std::string> ids);

}  // namespace lumio::installer
