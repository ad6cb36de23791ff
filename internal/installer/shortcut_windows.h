// Shell shortcuts (.lnk) through the ShellLink COM object.
#pragma once

#include <string>

#include "base/error.h"

namespace lumio::installer::win {

// Writes the link only at the very end (IPersistFile::Save), so a failure
// leaves an existing link untouched. Runs COM on a thread of its own in the
// single-threaded apartment.
base::Status CreateShortcut(const std::string& link_path, const std::string& target,
                            const std::string& work_dir, const std::string& icon_location,
                            const std::string& description);
// Deletes the link, retrying for about 5 s while another process holds it;
// a missing link is not an error.
base::Status RemoveShortcut(const std::string& link_path);

}  // namespace lumio::installer::win
