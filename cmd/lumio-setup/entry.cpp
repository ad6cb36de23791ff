#include "cmd/lumio-setup/entry.h"

#include <optional>

#include "base/path.h"
#include "base/utf.h"

namespace lumio::setup {

int RunEntry(const std::string& exe_path, std::span<const std::string> args,
             const EntryHooks& hooks) {
  CLIArgs cli = parseCLIArgs(exe_path, args);

  // The installed uninstaller works on its own folder unless told otherwise.
  if (cli.uninstall && cli.dir.empty() && !exe_path.empty() &&
      base::EqualFoldAscii(base::path::Base(exe_path), "Uninstall.exe")) {
    cli.dir = base::path::Dir(exe_path);
  }

  // A setup file without a usable payload is reported when installing starts.
  std::optional<installer::Bundle> bundle;
  if (!cli.uninstall && !exe_path.empty()) {
    if (auto b = installer::OpenBundle(exe_path)) bundle = std::move(*b);
  }
  const installer::Bundle* b = bundle ? &*bundle : nullptr;

  if (cli.silent) {
    auto st = hooks.runSilent(cli, b);
    if (!st) {
      hooks.writeStderr(st.error().Message() + "\n");
      return 1;
    }
    return 0;
  }
  return hooks.runWizard(cli, b);
}

}  // namespace lumio::setup
