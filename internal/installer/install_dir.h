#pragma once

#include <string>

namespace lumio::installer {

// The directory to install into for a requested directory: the request itself
// when it is the registered installation, is named "Lumio", is missing or is
// empty; otherwise a "Lumio" folder inside it, so that installing into a
// folder full of other things never mixes files. "" when nothing was requested.
std::string ResolveInstallDir(const std::string& requested, const std::string& registered);

}  // namespace lumio::installer
