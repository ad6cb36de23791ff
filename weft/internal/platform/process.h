// Facts about the running executable that the application name falls back on.
#pragma once

#include <optional>
#include <string>

namespace weft::platform {

// The executable's full path, when the platform can tell it.
std::optional<std::string> ExecutablePath();
// The product name in the executable's version information; empty when it
// has none (or the platform keeps no such record).
std::string ProductName();

}  // namespace weft::platform
