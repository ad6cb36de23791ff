// Archive entry names as install paths. Every name is cleaned so it cannot
// climb out of the install directory, and checked against what Windows cannot
// store or would misread (drive letters, alternate streams, device names), on
// every platform so an archive behaves the same wherever it is tested.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace lumio::installer {

// The installed-files manifest at the top of the install directory.
inline constexpr char kManifestName[] = ".lumio-installed-files.json";

// Backslashes become "/", the name is cleaned as if rooted ("../" at the top
// stays at the top) and the leading "/" dropped. "" or "." means no file.
std::string cleanArchiveName(std::string_view name);

// The operating system's relative form of a cleaned name; fails for elements
// holding a colon or NUL, and for reserved device names (CON, NUL.txt, COM1…).
base::Result<std::string> localizeArchivePath(std::string_view clean);

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also with ¹²³), CONIN$, CONOUT$, in any
// case, with anything after a dot or colon, trailing spaces ignored.
bool isReservedWindowsName(std::string_view element);

}  // namespace lumio::installer
