/*
 * Reads WEFT_UNCAPPED once, through a function-local static, so the variable is parsed and any
 * complaint is printed to stderr only on the first call; later changes to the environment are not
 * seen.
 */
#include "weft/internal/app/pacing.h"

#include <cstdio>
#include <cstdlib>

#include "base/quote.h"
#include "base/utf.h"

namespace weft {

bool parseUncapped(std::string_view value, std::string* complaint) {
  std::string v = base::AsciiLower(base::TrimSpace(value));
  // An unset variable arrives as the empty string and so means capped, with no complaint.
  if (v.empty() || v == "0" || v == "no" || v == "off" || v == "false") return false;
  if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
  if (complaint) {
    *complaint = "weft: WEFT_UNCAPPED=" + base::Quote(value) +
                 " is neither 1 nor 0: frames stay paced by the display";
  }
  return false;
}

bool pacingUncapped() {
  static const bool uncapped = [] {
    const char* env = std::getenv("WEFT_UNCAPPED");
    std::string complaint;
    bool on = parseUncapped(env ? env : "", &complaint);
    if (!complaint.empty()) std::fprintf(stderr, "%s\n", complaint.c_str());
    return on;
  }();
  return uncapped;
}

}  // namespace weft
