// The bootstrapper is a Windows program; elsewhere there is nothing to run
// and no Authenticode to check (these builds exist for tests).
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {
base::Status unsupported() { return base::Fail("wv2: the bootstrapper runs only on Windows"); }
}  // namespace

base::Status verifyBootstrapperSignature(const std::string&) { return unsupported(); }
base::Status runSilentInstaller(const base::Context&, const std::string&) { return unsupported(); }
base::Status runElevatedInstaller(const base::Context&, const std::string&, const std::string&) {
  return unsupported();
}
std::vector<std::string> readWindowsRegistryDirs() { return {}; }

}  // namespace lumio::wv2
