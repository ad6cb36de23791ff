/*
 * Picks the WebView2 Runtime folder using only the registry and file callbacks in a WebViewLookup.
 * A forced folder decides the answer on its own. Otherwise every registered folder that holds both
 * runtime files competes, and the one whose last path component is the highest dotted version
 * wins.
 */
#include "weft/internal/platform/webview_runtime.h"

#include <vector>

namespace weft::platform {
namespace {

std::string exePath(const std::string& folder, base::path::Style s) {
  return base::path::Join(folder, "msedgewebview2.exe", s);
}

std::string dllPath(const std::string& folder, base::path::Style s) {
  return base::path::Join({folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"}, s);
}

// A folder counts only when the executable and the embedded browser DLL both exist; either one
// alone is an incomplete install.
bool holdsRuntime(const WebViewLookup& l, const std::string& folder) {
  return l.fileExists(exePath(folder, l.style)) && l.fileExists(dllPath(folder, l.style));
}

// The next dotted component as a number; non-digits end it.
uint64_t nextPart(std::string_view& v) {
  uint64_t n = 0;
  size_t i = 0;
  // Non-digit characters inside a component are skipped rather than ending it, so "12a3" reads as
  // 123.
  for (; i < v.size() && v[i] != '.'; ++i) {
    if (v[i] >= '0' && v[i] <= '9') n = n * 10 + static_cast<uint64_t>(v[i] - '0');
  }
  // Drops the component and its dot; once the view is used up, later calls return 0.
  v.remove_prefix(i < v.size() ? i + 1 : i);
  return n;
}

}  // namespace

int compareDottedVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    uint64_t x = nextPart(a), y = nextPart(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

base::Result<std::string> FindWebViewRuntime(const WebViewLookup& l) {
  if (l.forcedFolder) {
    const std::string& f = *l.forcedFolder;
    if (holdsRuntime(l, f)) return f;
    return base::Fail("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=" + f +
                      " holds no WebView2 Runtime: no " + exePath(f, l.style) + ", or no " +
                      dllPath(f, l.style));
  }
  std::optional<std::string> firstRegistered;
  std::optional<std::string> best;
  for (auto id : kWebViewClientIds) {
    for (bool machine : {true, false}) {
      auto folder = l.registered ? l.registered(machine, id) : std::nullopt;
      if (!folder || folder->empty()) continue;
      // Recorded before the file check so that the error can name a folder that is registered but
      // broken.
      if (!firstRegistered) firstRegistered = *folder;
      if (!holdsRuntime(l, *folder)) continue;
      // Only a strictly higher version replaces the best, so on a tie the earlier channel, and per
      // machine before per user, is kept.
      if (!best || compareDottedVersions(base::path::Base(*folder, l.style),
                                         base::path::Base(*best, l.style)) > 0) {
        best = *folder;
      }
    }
  }
  if (best) return *best;
  if (firstRegistered) {
    return base::Fail("the WebView2 Runtime registered at " + *firstRegistered +
                      " is missing or incomplete; reinstall it from " +
                      std::string(kWebViewDownload));
  }
  return base::Fail("the WebView2 Runtime is not installed; install it from " +
                    std::string(kWebViewDownload));
}

}  // namespace weft::platform
