// Running Windows PowerShell scripts and reading their answers. Scripts go
// to PowerShell encoded (-EncodedCommand), so no quoting of the command line
// can change them; anything a script needs from outside reaches it through
// environment variables, as data. Each script prints one result line
// ("done", "installed", "missing" or "error <reason>") and may print
// "progress <percent>" lines before it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace lumio::media {

using PercentFn = std::function<void(int)>;
using EnvEntry = std::pair<std::string, std::string>;  // name, value

// The script as UTF-16LE in Base64, for -EncodedCommand.
std::string encodePowerShell(std::string_view script);

// Runs the script with the system's Windows PowerShell (by absolute path
// from the system folder), bound to the context, with a hidden window. The
// child's environment is this process's with `env` added (replacing
// variables of the same name). Returns the last result line the script
// printed, whatever its exit status.
base::Result<std::string> runPowerShell(const base::Context& ctx, std::string_view script,
                                        const PercentFn& percent,
                                        const std::vector<EnvEntry>& env = {});

// The PowerShell program in the system folder; never looked up through the
// search path, which starts in the setup's own folder.
base::Result<std::string> powershellPath();

// The reading side of the output protocol, fed with raw output as it comes.
class PowerShellOutput {
 public:
  static constexpr size_t kMaxLine = 65536;

  explicit PowerShellOutput(PercentFn percent) : percent_(std::move(percent)) {}
  // False once reading should stop (a line was longer than kMaxLine);
  // later data is ignored.
  bool Feed(std::string_view data);
  // The end of the output: a last line without a line break counts.
  void Finish();
  const std::optional<std::string>& Result() const { return result_; }

 private:
  void line(std::string_view l);

  PercentFn percent_;
  std::string pending_;
  bool stopped_ = false;
  std::optional<std::string> result_;
};

// The three scripts of HEVC provisioning.
const std::string& hevcPresenceScript();
const std::string& hevcSideloadScript();  // reads the package path from LUMIO_HEVC_PATH
const std::string& hevcStoreInstallScript();

inline constexpr char kHEVCPathVar[] = "LUMIO_HEVC_PATH";

}  // namespace lumio::media
