#pragma once

#include <string_view>

#include "base/error.h"
#include "base/root.h"

namespace lumio::installer {

// Deletes `rel` and everything below it inside the root. Links are removed,
// never followed; a missing path is no error. Used for the installer's own
// staging and backup directories, so it must not reach outside them.
base::Status removeTree(base::Root& root, std::string_view rel);

}  // namespace lumio::installer
