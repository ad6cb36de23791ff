/*
 * Turns archive entry names into relative install paths. cleanArchiveName unifies separators and
 * removes any climb above the top. localizeArchivePath then checks each element, through
 * isReservedWindowsName among other tests, and converts the name to the platform's separators.
 */
#include "internal/installer/archive_path.h"

#include <algorithm>

#include "base/path.h"
#include "base/utf.h"

namespace lumio::installer {

std::string cleanArchiveName(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  // Rooting the name makes Clean keep ".." at the top, so "../../x.txt" becomes "/x.txt" and then
  // "x.txt".
  std::string clean = base::path::Clean("/" + s, base::path::Style::kPosix);
  if (!clean.empty() && clean.front() == '/') clean.erase(0, 1);
  return clean;
}

bool isReservedWindowsName(std::string_view element) {
  // Only the part before the first dot or colon counts, so "nul .txt" gives "nul ", which trims to
  // "nul" and uppercases to "NUL".
  std::string_view base = element.substr(0, element.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string up = [&] {
    std::string u(base);
    for (char& c : u) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
  }();
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" || up == "CONIN$" ||
      up == "CONOUT$") {
    return true;
  }
  // The superscripts are two-byte UTF-8 sequences, untouched by the ASCII-only uppercasing, so
  // they are compared as strings; "COM0" and "COM10" end up false.
  if (up.size() >= 4 && (up.starts_with("COM") || up.starts_with("LPT"))) {
    std::string_view digit = std::string_view(up).substr(3);
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
    // Windows counts superscript one, two and three as digits here too.
    return digit == "\u00b9" || digit == "\u00b2" || digit == "\u00b3";
  }
  return false;
}

base::Result<std::string> localizeArchivePath(std::string_view clean) {
  if (clean.empty() || clean == "." || clean.front() == '/') {
    return base::Fail("invalid path " + std::string(clean));
  }
  size_t start = 0;
  // The `<=` lets the element after the last slash be checked: "a/b" checks "a" and then "b",
  // while "a/" ends on an empty element and fails.
  while (start <= clean.size()) {
    size_t end = clean.find('/', start);
    if (end == std::string_view::npos) end = clean.size();
    std::string_view el = clean.substr(start, end - start);
    // The two-character view keeps the NUL, where a plain literal would end before it.
    if (el.empty() || el == "." || el == ".." ||
        el.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos ||
        isReservedWindowsName(el)) {
      return base::Fail("invalid path " + std::string(clean));
    }
    start = end + 1;
  }
  return base::path::FromSlash(clean);
}

}  // namespace lumio::installer
