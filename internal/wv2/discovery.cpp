// Finding an installed WebView2 runtime folder.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

// A folder counts as a runtime only with this executable at its top and the client library under
// EBWebView and the arch folder; see ClientDLLPath.
constexpr char kBrowserExe[] = "msedgewebview2.exe";
constexpr char kClientDll[] = "EmbeddedBrowserWebView.dll";

// Install-root variables and channel folders, in search order.
constexpr const char* kRootVars[] = {"ProgramFiles(x86)", "ProgramFiles", "ProgramW6432",
                                     "LOCALAPPDATA"};
// Most preferred first; FindFallbackDir returns from the first channel that yields a runtime.
constexpr std::array<std::array<const char*, 3>, 4> kChannelDirs = {{
    {"Microsoft", "EdgeWebView", "Application"},  // Stable
    {"Microsoft", "Edge Beta", "Application"},
    {"Microsoft", "Edge Dev", "Application"},
    {"Microsoft", "Edge SxS", "Application"},  // Canary
}};

bool isBlank(std::string_view s) { return base::TrimSpace(s).empty(); }

bool exists(const std::string& p) { return base::Stat(p).has_value(); }

// Keeps `cand` when it is strictly newer than `best` (or best is empty).
void keepBest(Found& best, Found cand) {
  // A candidate without a folder never replaces best.
  if (cand.dir.empty()) return;
  // Strictly greater, so among equal versions the first candidate stays; an unparsed version is
  // empty and equals all-zero, so any folder with a nonzero version beats it.
  if (best.dir.empty() || compareDottedVersions(cand.version, best.version) > 0) {
    best = std::move(cand);
  }
}

// Paths differing only in ASCII case or in what Clean normalises share a key, e.g. "/opt/wv" and
// "/OPT/WV/".
std::string dedupeKey(std::string_view dir) { return base::AsciiLower(base::path::Clean(dir)); }

}  // namespace

// Any bad part empties the whole result: an empty part as in "1..2" or "", a non-digit, a negative
// other than zero, or a value above INT64_MAX. Space is trimmed and a leading + allowed, so " 1.+2
// " gives {1, 2}.
Version parseDottedVersion(std::string_view text) {
  text = base::TrimSpace(text);
  Version v;
  size_t i = 0;
  while (true) {
    size_t dot = text.find('.', i);
    std::string_view part = text.substr(i, dot == std::string_view::npos ? text.npos : dot - i);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
      negative = part.front() == '-';
      part.remove_prefix(1);
    }
    uint64_t n = 0;
    auto r = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size() ||
        n > static_cast<uint64_t>(INT64_MAX) || (negative && n != 0)) {
      return {};
    }
    v.push_back(n);
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return v;
}

// Missing trailing parts count as zero, so {120, 0} equals {120, 0, 0, 0} and an empty version
// equals {0}; the result is -1, 0 or 1.
int compareDottedVersions(const Version& a, const Version& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint64_t x = i < a.size() ? a[i] : 0;
    uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string archDir(std::string_view arch) {
  // Any value other than "386" and "arm64" maps to x64.
  if (arch == "386") return "x86";
  if (arch == "arm64") return "arm64";
  return "x64";
}

std::string ClientDLLPath(const std::string& folder, std::string_view arch) {
  // Returns "" for a blank folder or one lacking the executable, even when the library is present.
  if (isBlank(folder) || !exists(base::path::Join(folder, kBrowserExe))) return "";
  std::string dll = base::path::Join({folder, "EBWebView", archDir(arch), kClientDll});
  return exists(dll) ? dll : "";
}

Found FindBestInRoot(const std::string& root, std::string_view arch) {
  if (isBlank(root)) return {};
  // The root comes before its subfolders, which are sorted by name, so keepBest's first-wins rule
  // breaks ties in that order; the root's own version comes from its last path element.
  std::vector<std::string> considered = {root};
  if (auto names = base::ListDir(root)) {
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
      std::string p = base::path::Join(root, name);
      auto info = base::Lstat(p);
      // Only subfolders one level down are candidates; plain files are skipped.
      if (info && info->type == base::FileType::kDir) considered.push_back(std::move(p));
    }
  }
  Found best;
  for (const auto& dir : considered) {
    if (ClientDLLPath(dir, arch).empty()) continue;
    keepBest(best, {dir, parseDottedVersion(base::path::Base(dir))});
  }
  return best;
}

// Returns from the first stage that yields a folder: the folders beside the executable, then the
// registry candidates ranked by version, then each channel across the install roots; "" when
// nothing is found.
std::string FindFallbackDir(std::string_view arch, const EnvLookup& lookup,
                            const std::string& exe_dir,
                            const std::vector<std::string>& registry_dirs) {
  // A runtime shipped beside the application.
  if (!exe_dir.empty()) {
    for (const char* sub : {"WebView2", "EdgeWebView"}) {
      // The first of these two subfolders that holds a runtime wins, without comparing versions
      // between them.
      Found f = FindBestInRoot(base::path::Join(exe_dir, sub), arch);
      if (!f.dir.empty()) return f.dir;
    }
  }
  Found best;
  for (const auto& dir : registry_dirs) {
    if (dir.empty()) continue;
    keepBest(best, FindBestInRoot(dir, arch));
  }
  if (!best.dir.empty()) return best.dir;
  // Without a lookup the install roots are unknown, so the search ends here.
  if (!lookup) return "";
  // An earlier channel wins over a later one whatever the versions.
  for (const auto& channel : kChannelDirs) {
    std::set<std::string> seen;
    for (const char* var : kRootVars) {
      std::string value(base::TrimSpace(lookup(var)));
      if (value.empty()) continue;
      std::string cand = base::path::Join({value, channel[0], channel[1], channel[2]});
      // Several variables can name one folder, e.g. ProgramFiles and ProgramW6432, so each folder
      // is searched once per channel.
      if (!seen.insert(dedupeKey(cand)).second) continue;
      keepBest(best, FindBestInRoot(cand, arch));
    }
    if (!best.dir.empty()) return best.dir;
  }
  return "";
}

// Order is each client id, then the local-machine and current-user hives, then the 64- and 32-bit
// views; each adds the ClientState EBWebView value, the Clients location, location joined with pv,
// and each install root's Application/pv folder. Blank entries and repeats under another spelling
// are dropped, keeping the first.
std::vector<std::string> readRegistryDirs(RegistryReader& reg, const EnvLookup& lookup) {
  static constexpr const char* kClientIds[] = {
      "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // Stable
      "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // Beta
      "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // Dev
      "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // Canary
  };
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& dir) {
    if (isBlank(dir)) return;
    if (seen.insert(dedupeKey(dir)).second) out.push_back(dir);
  };
  using Hive = RegistryReader::Hive;
  using View = RegistryReader::View;
  for (const char* id : kClientIds) {
    for (Hive hive : {Hive::kLocalMachine, Hive::kCurrentUser}) {
      for (View view : {View::k64, View::k32}) {
        std::vector<std::pair<bool, std::string>> values;
        if (reg.ReadValues(hive, view,
                           std::string("SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + id,
                           {"EBWebView"}, values) &&
            values.size() == 1 && values[0].first) {
          add(values[0].second);
        }
        values.clear();
        if (!reg.ReadValues(hive, view,
                            std::string("SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\") + id,
                            {"location", "pv"}, values) ||
            values.size() != 2) {
          continue;
        }
        const std::string& location = values[0].second;
        const std::string& pv = values[1].second;
        if (!location.empty()) {
          add(location);
          if (!pv.empty()) add(base::path::Join(location, pv));
        }
        if (!pv.empty() && pv != "0.0.0.0" && lookup) {
          for (const char* var : kRootVars) {
            std::string root = lookup(var);
            if (isBlank(root)) continue;
            add(base::path::Join({root, "Microsoft", "EdgeWebView", "Application", pv}));
          }
        }
      }
    }
  }
  return out;
}

namespace {

std::mutex query_mu;
std::function<bool()>& webViewQuery() {
  // Read and written only while query_mu is held.
  static std::function<bool()> q;
  return q;
}

}  // namespace

void SetWebViewAvailableQuery(std::function<bool()> query) {
  std::lock_guard lock(query_mu);
  webViewQuery() = std::move(query);
}

bool HasRuntime() {
  std::function<bool()> query;
  {
    std::lock_guard lock(query_mu);
    // Copied under the lock and called after it is released, so the query never runs while
    // query_mu is held.
    query = webViewQuery();
  }
  // A yes settles it; a missing query or a no falls through to the folder search.
  if (query && query()) return true;
  std::string exe_dir;
  if (auto exe = base::ExecutablePath()) exe_dir = base::path::Dir(*exe);
  // "amd64" maps to the x64 library folder; the environment and registry are the process's own.
  return !FindFallbackDir(
              "amd64", [](const std::string& k) { return base::Getenv(k); }, exe_dir,
              readWindowsRegistryDirs())
              .empty();
}

}  // namespace lumio::wv2
