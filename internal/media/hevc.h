// The HEVC (H.265) video decoder: whether Media Foundation has one, and
// installing Microsoft's free HEVC video extension for the current user,
// side-loaded from the Store's own download servers, or through the Store
// when that fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "internal/media/msstore.h"
#include "internal/media/powershell.h"

namespace lumio::media {

inline constexpr char kHEVCProductID[] = "9N4WGH0Z6VHQ";
inline constexpr char kHEVCPackageFamily[] = "Microsoft.HEVCVideoExtension";

// ---- Detection (Media Foundation) ----

// Whether a video decoder that accepts HEVC is registered. Safe from any
// thread, including one in a single-threaded apartment; blocks until known.
// Answers false where Media Foundation is missing (and off Windows).
bool HasHEVCDecoder();

// Runs `fn` on a fresh thread that has joined the multithreaded apartment
// and returns when it has finished.
void runInMTA(const std::function<void()>& fn);
// Starts Media Foundation once per process; later calls return the first
// outcome. Media Foundation is never shut down.
base::Status ensureMF();
// A GUID in its binary layout.
struct mfGUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline constexpr mfGUID kMFVideoFormatHEVC = {
    0x43564548, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Whether MFTEnumEx finds a video decoder that accepts this video subtype.
bool mfDecoderInstalled(const mfGUID& subtype);
// How many times this process has tried to start Media Foundation (0 or 1).
int mfStartAttempts();

// ---- Installation ----

// The steps of InstallHEVC, replaceable for tests.
struct HEVCSteps {
  std::function<base::Result<std::string>(const base::Context&, std::string_view script,
                                          const PercentFn&, const std::vector<EnvEntry>&)>
      powershell = runPowerShell;
  StoreService store;
  std::string ca_file;                     // see base::HttpClientOptions::ca_file
  std::function<uint16_t()> windowsBuild;  // empty: the running system's
  std::string temp_root;                   // empty: the system's temporary folder
};

// Installs the extension unless PowerShell reports it installed already;
// the value is true in that case. `percent` may be empty.
base::Result<bool> InstallHEVC(const base::Context& ctx, const PercentFn& percent,
                               const HEVCSteps& steps = {});
// Download, verify and Add-AppxPackage; percentages 0–90 for the download,
// 100 when installed.
base::Status sideloadHEVC(const base::Context& ctx, const PercentFn& percent,
                          const HEVCSteps& steps = {});

// The running Windows build (RtlGetVersion's dwBuildNumber), 0 elsewhere.
uint16_t windowsBuildNumber();

// The "hevc" component as the setup platform dispatches to it.
struct HEVCProvider {
  std::function<bool()> hasDecoder;
  std::function<base::Result<bool>(const base::Context&, const std::function<void(int)>&)> install;
};
HEVCProvider NewHEVCProvider();

}  // namespace lumio::media
