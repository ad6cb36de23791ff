// Finding an installed Edge WebView2 Runtime. The logic is platform-neutral:
// the registry and file checks are handed in, so it is tested natively.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

namespace weft::platform {

struct WebViewLookup {
  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER when set (and not empty).
  std::optional<std::string> forcedFolder;
  // The "EBWebView" value under ClientState\<clientId>, per machine or per
  // user; nullopt when missing.
  std::function<std::optional<std::string>(bool perMachine, std::string_view clientId)> registered;
  std::function<bool(const std::string& path)> fileExists;
  base::path::Style style = base::path::kNative;
};

// Edge Update client ids of the runtime's channels, stable first.
inline constexpr std::string_view kWebViewClientIds[] = {
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

inline constexpr std::string_view kWebViewDownload =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The folder of the runtime to use: the forced folder, or among registered
// folders holding the runtime's files the one with the highest version.
base::Result<std::string> FindWebViewRuntime(const WebViewLookup& lookup);

// Compares dotted versions number by number (missing parts count as 0).
int compareDottedVersions(std::string_view a, std::string_view b);

}  // namespace weft::platform
