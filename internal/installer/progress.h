#pragma once

#include <functional>
#include <string>

namespace lumio::installer {

// The one progress report of install, uninstall and component provisioning.
struct Progress {
  float Fraction = 0;  // overall, 0 to 1
  std::string Stage;   // what is happening, one line
  std::string Detail;  // a path, a file or a count; may be empty

  bool operator==(const Progress&) const = default;
};

using ProgressFn = std::function<void(const Progress&)>;

}  // namespace lumio::installer
