// Frame pacing: WEFT_UNCAPPED=1 makes the frame runtime render frames back to
// back instead of waiting for the display's refresh (for measurements).
#pragma once

#include <string>
#include <string_view>

namespace weft {

// Whether frames are uncapped; read from the environment once, at start-up.
bool pacingUncapped();

// The parse behind pacingUncapped: trimmed and lower-cased, "1", "on", "yes",
// "true" are true, empty, "0", "no", "off", "false" are false; anything else
// is false and sets `complaint` to the log line.
bool parseUncapped(std::string_view value, std::string* complaint);

}  // namespace weft
