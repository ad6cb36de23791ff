#include "internal/installer/format_bytes.h"

#include <cstdio>

namespace lumio::installer {

std::string FormatBytes(uint64_t n) {
  char buf[48];
  if (n >= (uint64_t{1} << 30)) {
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(n) / (1 << 30));
  } else if (n >= (uint64_t{1} << 20)) {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / (1 << 20));
  } else if (n < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(n));
  } else {
    // %.0f rounds an exact half to even, as the size line expects.
    std::snprintf(buf, sizeof buf, "%.0f KB", static_cast<double>(n) / 1024);
  }
  return buf;
}

}  // namespace lumio::installer
