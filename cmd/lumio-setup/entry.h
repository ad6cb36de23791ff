// The program's entry steps, separated from the Windows entry point so they
// can be driven with hooks in tests.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "base/error.h"
#include "cmd/lumio-setup/cli.h"
#include "internal/installer/bundle.h"

namespace lumio::setup {

struct EntryHooks {
  // Silent install, update or uninstall. `bundle` is null when none was opened.
  std::function<base::Status(const CLIArgs&, const installer::Bundle*)> runSilent;
  // The wizard: returns the process exit code once the main loop ends.
  std::function<int(const CLIArgs&, const installer::Bundle*)> runWizard;
  // Where error lines go.
  std::function<void(std::string_view)> writeStderr;
};

// Parses, opens the bundle appended to the executable (install mode only),
// and hands over to silent mode or the wizard. Returns the exit code.
int RunEntry(const std::string& exe_path, std::span<const std::string> args,
             const EntryHooks& hooks);

}  // namespace lumio::setup
