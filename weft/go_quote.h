// Double-quoted rendering of a text for diagnostics, escaping quotes,
// backslashes and control characters (the %q of the framework's messages).
#pragma once

#include <string>
#include <string_view>

namespace weft {

std::string goQuote(std::string_view s);

}  // namespace weft
