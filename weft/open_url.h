// Opening addresses with the system's default handler (a link in a
// window's content).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace weft {

// Only web and mail addresses are handed to the system: its default handler
// would just as well run a program or open a local file named by the text.
base::Status checkOpenableURL(std::string_view url);

// Opens `url` on a background task; `done` (optional) then runs on the main
// thread with the outcome, a null error on success. Nothing runs when the
// main loop has stopped by then.
void openURL(std::string url, std::function<void(base::Error)> done);

}  // namespace weft
