/*
 * Finds the executable's path through the /proc/self/exe link. There is no version record to read
 * a product name from, so the name is always empty.
 */
#include <unistd.h>

#include <climits>

#include "weft/internal/platform/process.h"

namespace weft::platform {

std::optional<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink does not add a terminator, so only n bytes are copied.
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProductName() { return {}; }

}  // namespace weft::platform
