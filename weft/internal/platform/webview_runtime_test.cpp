/*
 * Tests runtime lookup against an in-memory registry and file set with POSIX paths: choosing the
 * highest installed version, the three error messages, and dotted version comparison.
 */
#include "weft/internal/platform/webview_runtime.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace weft::platform {
namespace {

// A registry and file system in memory, POSIX-style paths.
struct fakeSystem {
  // Registry values keyed by (per machine, client id), each holding the registered folder.
  std::map<std::pair<bool, std::string>, std::string> values;
  std::set<std::string> files;

  // Creates exactly the two files the lookup checks for, under the folder.
  void install(const std::string& folder) {
    files.insert(folder + "/msedgewebview2.exe");
    files.insert(folder + "/EBWebView/x64/EmbeddedBrowserWebView.dll");
  }
  WebViewLookup lookup() {
    WebViewLookup l;
    l.style = base::path::Style::kPosix;
    // The lambdas capture this, so the fakeSystem must outlive the lookup. Values or files added
    // after lookup() are still seen, which the forced-folder test relies on.
    l.registered = [this](bool machine, std::string_view id) -> std::optional<std::string> {
      auto it = values.find({machine, std::string(id)});
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
    l.fileExists = [this](const std::string& p) { return files.count(p) > 0; };
    return l;
  }
};

TEST(WebViewRuntime, PicksTheHighestQualifyingVersionAcrossChannelsAndHives) {
  fakeSystem fs;
  std::string stable(kWebViewClientIds[0]), beta(kWebViewClientIds[1]);
  fs.values[{true, stable}] = "/wv/120.0.2210.91";
  // The per-user stable entry wins because 100 is greater than 91 as a number, although "100"
  // sorts before "91" as text.
  fs.values[{false, stable}] = "/wv/120.0.2210.100";
  fs.values[{true, beta}] = "/wv/121.0";  // registered, but its files are missing
  fs.install("/wv/120.0.2210.91");
  fs.install("/wv/120.0.2210.100");
  auto got = FindWebViewRuntime(fs.lookup());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "/wv/120.0.2210.100");
}

TEST(WebViewRuntime, ExplainsWhatIsMissing) {
  fakeSystem fs;
  auto none = FindWebViewRuntime(fs.lookup());
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().Message().find("not installed"), std::string::npos);

  // Canary is registered per user with no files, so the error names that folder instead of saying
  // nothing is installed.
  fs.values[{false, std::string(kWebViewClientIds[3])}] = "/wv/130.0";
  auto broken = FindWebViewRuntime(fs.lookup());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(),
            "the WebView2 Runtime registered at /wv/130.0 is missing or incomplete; reinstall it "
            "from " +
                std::string(kWebViewDownload));

  auto l = fs.lookup();
  l.forcedFolder = "/fixed";
  // Only the executable exists, so the forced folder fails and the error names both expected
  // paths.
  fs.files.insert("/fixed/msedgewebview2.exe");
  auto forced = FindWebViewRuntime(l);
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().Message(),
            "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=/fixed holds no WebView2 Runtime: no "
            "/fixed/msedgewebview2.exe, or no /fixed/EBWebView/x64/EmbeddedBrowserWebView.dll");
  fs.install("/fixed");
  EXPECT_EQ(FindWebViewRuntime(l).value(), "/fixed");
}

TEST(WebViewRuntime, DottedVersionsCompareNumberByNumber) {
  EXPECT_LT(compareDottedVersions("120.0.9", "120.0.10"), 0);
  EXPECT_EQ(compareDottedVersions("1.2", "1.2.0.0"), 0);
  EXPECT_GT(compareDottedVersions("2", "1.99.99"), 0);
}

}  // namespace
}  // namespace weft::platform
