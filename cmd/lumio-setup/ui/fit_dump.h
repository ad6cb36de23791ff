// Test support: frames of a window's layout dump (the file WEFT_LAYOUT_DUMP
// names, one JSON line per presented frame) read back for the fit rules of
// fit_check.h. A dump lists keyed elements only, so each is checked against
// its nearest keyed ancestor's content box (or the client area); unkeyed
// texts are left to the in-process checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmd/lumio-setup/ui/fit_check.h"

namespace lumio::setup::testing {

// One line of a dump. Element 0 is the client area; keys outside the wizard's
// vocabulary become "?<key>" (fitProblems reports them).
base::Result<shownFrame> frameFromDump(std::string_view line);

// Every broken fit rule in a whole dump, each line prefixed with its frame
// number ("frame 12: outside the client area: …"); a line that is not a
// frame is a problem too.
std::vector<std::string> dumpFitProblems(std::string_view dump);

}  // namespace lumio::setup::testing
