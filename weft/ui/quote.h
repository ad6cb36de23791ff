// Quoting of values in diagnostics, in the notation the toolkit's messages use
// ("%q" for texts: a double-quoted string with C-style escapes).
#pragma once

#include <string>
#include <string_view>

#include "base/quote.h"

namespace weft::ui {

// A double-quoted copy of s; quotes, backslashes, control characters and
// invalid UTF-8 bytes are escaped, printable characters are kept.
inline std::string quote(std::string_view s) { return base::Quote(s); }

// Formats a float the shortest way that reads back to the same value.
std::string formatFloat(double v);

}  // namespace weft::ui
