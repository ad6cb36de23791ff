/*
 * Turns a shell icon location string into a path and a numeric index, and falls back to the given
 * path with index 0 when the string is blank.
 */
#include "internal/installer/icon_location.h"

#include <charconv>

#include "base/utf.h"

namespace lumio::installer {

IconLocation parseIconLocation(std::string_view location, std::string_view fallback) {
  std::string_view loc = base::TrimSpace(location);
  if (loc.empty()) return {std::string(fallback), 0};
  // Only the last comma splits. "C:\a,b\x.ico" keeps its inner comma because "b\x.ico" is not a
  // number, and a comma at position 0 (",5") is never treated as a separator.
  size_t comma = loc.rfind(',');
  if (comma != std::string_view::npos && comma > 0) {
    std::string_view num = base::TrimSpace(loc.substr(comma + 1));
    if (!num.empty() && num.front() == '+') num.remove_prefix(1);
    int index = 0;
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), index);
    if (!num.empty() && ec == std::errc() && end == num.data() + num.size()) {
      return {std::string(base::TrimSpace(loc.substr(0, comma))), index};
    }
  }
  return {std::string(loc), 0};
}

}  // namespace lumio::installer
