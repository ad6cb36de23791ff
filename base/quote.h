// Quoting of texts in diagnostics: a double-quoted copy with C-style escapes
// for quotes, backslashes, control characters and invalid UTF-8 bytes, the
// notation of Go's %q that the framework's and toolkit's messages use.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string Quote(std::string_view s);

}  // namespace base
