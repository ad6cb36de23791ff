#pragma once

#include <cstdint>
#include <string>

namespace lumio::installer {

// "0 B", "1 KB", "24.2 MB", "1.0 GB" (binary units).
std::string FormatBytes(uint64_t n);

}  // namespace lumio::installer
