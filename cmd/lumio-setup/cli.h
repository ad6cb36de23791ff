// The setup program's command line: which of installer, uninstaller and
// silent updater runs, and with which directory and feature modes.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lumio::setup {

struct CLIArgs {
  bool silent = false;
  bool uninstall = false;
  bool launch = false;
  std::string dir;
  std::vector<std::string> modes;  // normalised feature IDs

  bool operator==(const CLIArgs&) const = default;
};

// Reads the executable path (a name beginning with "uninstall" selects the
// uninstaller) and the arguments without the program name. No side effects.
CLIArgs parseCLIArgs(std::string_view exe_path, std::span<const std::string> args);

}  // namespace lumio::setup
