// The WebView2 runtime: finding an installed one (next to the application,
// where the Edge updater's registry entries point, or in the four release
// channels' standard folders), and installing one by downloading the
// vendor's small online installer (the bootstrapper) and running it silently.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http.h"

namespace lumio::wv2 {

// ---- Discovery ----

using Version = std::vector<uint64_t>;

// "120.0.2210.91" → {120, 0, 2210, 91}; empty when the text is not a version.
Version parseDottedVersion(std::string_view text);
// -1, 0 or 1; a missing position counts as 0.
int compareDottedVersions(const Version& a, const Version& b);

// "386" → "x86", "arm64" → "arm64", anything else → "x64".
std::string archDir(std::string_view arch);

// The client library's full path in a runtime folder, or empty when the
// folder is not a runtime folder for the architecture.
std::string ClientDLLPath(const std::string& folder, std::string_view arch);

struct Found {
  std::string dir;  // empty when none
  Version version;
};

// The best runtime folder among `root` and its immediate subdirectories.
Found FindBestInRoot(const std::string& root, std::string_view arch);

using EnvLookup = std::function<std::string(const std::string&)>;

// The runtime folder to use, or empty. `lookup` may be empty (no search of
// the standard install folders).
std::string FindFallbackDir(std::string_view arch, const EnvLookup& lookup,
                            const std::string& exe_dir,
                            const std::vector<std::string>& registry_dirs);

// Read access to string values of the registry, for the candidate search.
class RegistryReader {
 public:
  enum class Hive { kLocalMachine, kCurrentUser };
  enum class View { k64, k32 };
  virtual ~RegistryReader() = default;
  // Opens the key and reads the named values (an unreadable value reads as
  // empty and missing); false when the key cannot be opened.
  virtual bool ReadValues(Hive hive, View view, const std::string& key,
                          const std::vector<std::string>& names,
                          std::vector<std::pair<bool, std::string>>& values) = 0;
};

// Candidate folders from the Edge updater's registry entries, de-duplicated.
std::vector<std::string> readRegistryDirs(RegistryReader& reg, const EnvLookup& lookup);
// The same, from this system's registry (empty where there is none).
std::vector<std::string> readWindowsRegistryDirs();

// Whether a WebView2 runtime is installed for x64: the framework is asked
// first (see SetWebViewAvailableQuery); when it says no or was not asked,
// FindFallbackDir searches.
bool HasRuntime();

// Installs the framework's query (weft::WebViewAvailable) for HasRuntime;
// an empty function removes it. The setup program wires this at start, so
// this package does not depend on the framework.
void SetWebViewAvailableQuery(std::function<bool()> query);

// ---- Bootstrapper download and install ----

using DetailFn = std::function<void(std::string_view line)>;

inline constexpr char kBootstrapperLink[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
// The vendor's corporate, Edge content, content-delivery and Windows Update domains.
inline constexpr const char* kTrustedDomains[] = {"microsoft.com", "msedge.net", "azureedge.net",
                                                  "windowsupdate.com"};
inline constexpr char kUserAgent[] = "Lumio/WebView2Bootstrap";
inline constexpr std::chrono::seconds kDownloadTimeout{180};
inline constexpr int64_t kMaxBootstrapperSize = 268435456;  // 256 MiB
inline constexpr char kBootstrapperName[] = "MicrosoftEdgeWebview2Setup.exe";
// The signer the bootstrapper's Authenticode signature must name.
inline constexpr char kVendorSigner[] = "Microsoft Corporation";

// nil (an empty Status) when the address is HTTPS on one of `domains`.
base::Status IsTrustedDownloadURL(std::string_view text, const std::vector<std::string>& domains);
base::Status IsTrustedDownloadURL(std::string_view text);

// Where and how the bootstrapper is fetched. Defaults are this program's;
// tests point them at local servers.
struct DownloadSettings {
  std::string ca_file;                       // see base::HttpClientOptions::ca_file
  std::vector<std::string> trusted_domains;  // empty: kTrustedDomains
  std::chrono::milliseconds timeout = kDownloadTimeout;
  int64_t max_size = kMaxBootstrapperSize;
  std::string temp_root;  // empty: the system's temporary folder
};

struct Downloaded {
  std::string temp_dir;  // the caller deletes it
  std::string path;
};

base::Result<Downloaded> DownloadBootstrapper(const base::Context& ctx, const std::string& link,
                                              const DownloadSettings& settings = {});

// Checks that the file carries a valid Authenticode signature by the vendor.
// nil when it does.
base::Status verifyBootstrapperSignature(const std::string& path);

// Runs the bootstrapper silently; retries through the elevation prompt when
// Windows says it needs administrator rights (error 740).
base::Status runSilentInstaller(const base::Context& ctx, const std::string& path);
base::Status runElevatedInstaller(const base::Context& ctx, const std::string& path,
                                  const std::string& params);

// The steps of InstallRuntimeSilent, replaceable for tests.
struct InstallSteps {
  std::string link = kBootstrapperLink;
  DownloadSettings download;
  std::function<base::Status(const std::string& path)> verify = verifyBootstrapperSignature;
  std::function<base::Status(const base::Context&, const std::string& path)> run =
      runSilentInstaller;
};

base::Status InstallRuntimeSilent(const base::Context& ctx, const DetailFn& detail,
                                  const InstallSteps& steps = {});

}  // namespace lumio::wv2
