#pragma once

#include <string>
#include <string_view>

namespace lumio::installer {

struct IconLocation {
  std::string path;
  int index = 0;
};

// Splits the shell's icon notation "C:\\Apps\\Lumio.exe,0" into path and
// index; an empty location means the fallback path with index 0.
IconLocation parseIconLocation(std::string_view location, std::string_view fallback);

}  // namespace lumio::installer
