// Windows only: starting system programs safely from a setup that may run
// out of a downloads folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base::win {

// PowerShell in the system folder. Never looked up through the search path,
// which starts in the program's own folder, where a downloaded powershell.exe
// could be waiting. Sysnative comes first: it exists only for a 32-bit
// process on 64-bit Windows, where it leads to the 64-bit PowerShell.
Result<std::string> PowerShellPath();

// This process's environment with `extra` set (a variable of the same name,
// compared as Windows does, is replaced), as a CREATE_UNICODE_ENVIRONMENT block.
std::wstring EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace base::win
