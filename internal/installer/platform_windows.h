// The Windows implementation of the installer's Platform: the per-user
// uninstall entry, known folders, running-application detection and closing,
// launching, shortcuts, user-data removal, self-deletion after uninstall, and
// the dispatch of runtime components to their providers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "internal/installer/platform.h"

namespace lumio::installer {

// The runtime-component providers the platform dispatches to. A provider
// that is not set makes its component report absent and fail to install.
struct ComponentProviders {
  std::function<bool()> hasHEVCDecoder;
  // Installs the HEVC decoder; the callback receives whole percentages. The
  // value is true when it was present already.
  std::function<base::Result<bool>(const base::Context&, const std::function<void(int)>&)>
      installHEVC;
  std::function<bool()> hasWebView2Runtime;
  std::function<base::Status(const base::Context&, const DetailFn&)> installWebView2Silent;
};

// Creates the Windows platform. Only available in the Windows build.
std::unique_ptr<Platform> NewWindowsPlatform(ComponentProviders providers);

// Exposed for tests of the Windows build.
namespace win {
inline constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\dev.tallow.lumio";
// Process IDs (other than this process) running exactly `exe_path`.
base::Result<std::vector<uint32_t>> findRunningAppPIDs(const std::string& exe_path);
// The clean-up script run after an uninstall.
const std::string& selfDeleteScript();
}  // namespace win

}  // namespace lumio::installer
