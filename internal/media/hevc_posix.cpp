// PowerShell and the Windows build exist only on Windows. The native build
// keeps the neutral parts of HEVC provisioning testable; these answer that
// the Windows services are absent.
#include "internal/media/hevc.h"

namespace lumio::media {

base::Result<std::string> powershellPath() {
  return base::Fail("PowerShell was not found in the system folder");
}

base::Result<std::string> runPowerShell(const base::Context&, std::string_view, const PercentFn&,
                                        const std::vector<EnvEntry>&) {
  auto ps = powershellPath();
  return base::Fail(base::Wrap("media: start PowerShell: ", ps.error()));
}

uint16_t windowsBuildNumber() { return 0; }

}  // namespace lumio::media
