/*
 * Tests the discovery helpers against runtime folders built under a temporary directory: version
 * parsing and comparison, the arch folder mapping, which folders count as runtimes, how
 * FindBestInRoot and FindFallbackDir rank candidates, and the order and deduplication of registry
 * candidates. Environment and registry are injected as a lookup lambda and a map-backed
 * RegistryReader, so only the HasRuntime test depends on the machine.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/file.h"
#include "base/path.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

using base::path::Join;

TEST(VersionTest, ParseAndCompare) {
  struct Case {
    const char* text;
    Version want;
  } parse[] = {
      {"120.0.2210.91", {120, 0, 2210, 91}},
      {" 1.+2 ", {1, 2}},
      {"7", {7}},
      {"Application", {}},
      {"1..2", {}},
      {"1.-2", {}},
      {"", {}},
      {"99999999999999999999.1", {}},
  };
  // "99999999999999999999" does not fit a uint64, so from_chars fails and the whole text yields an
  // empty version.
  for (const auto& c : parse) EXPECT_EQ(parseDottedVersion(c.text), c.want) << c.text;

  EXPECT_EQ(compareDottedVersions({120, 0}, {120, 0, 0, 0}), 0);
  EXPECT_EQ(compareDottedVersions({119, 0, 1, 2}, {120}), -1);
  EXPECT_EQ(compareDottedVersions({120, 0, 0, 1}, {120}), 1);
  EXPECT_EQ(compareDottedVersions({}, {0}), 0);
  EXPECT_EQ(compareDottedVersions({}, {1}), -1);
}

TEST(VersionTest, ArchDir) {
  EXPECT_EQ(archDir("386"), "x86");
  EXPECT_EQ(archDir("arm64"), "arm64");
  EXPECT_EQ(archDir("amd64"), "x64");
  EXPECT_EQ(archDir("anything"), "x64");
}

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::MkdirTemp(base::TempDir(), "wv2-test-*");
    ASSERT_TRUE(d);
    dir_ = *d;
  }
  void TearDown() override { base::RemoveAll(dir_); }

  // A runtime folder below the test directory with the client library for `arch`.
  std::string runtime(const std::string& rel, const std::string& arch = "x64") {
    // Creates exactly what ClientDLLPath requires: the executable at the top and the client
    // library under EBWebView and the arch folder.
    std::string d = Join(dir_, rel);
    EXPECT_TRUE(base::MkdirAll(Join({d, "EBWebView", arch})));
    EXPECT_TRUE(base::WriteFile(Join(d, "msedgewebview2.exe"), "MZ"));
    EXPECT_TRUE(base::WriteFile(Join({d, "EBWebView", arch, "EmbeddedBrowserWebView.dll"}), "MZ"));
    return d;
  }
  std::string path(const std::string& rel) { return Join(dir_, rel); }

  std::string dir_;
};

TEST_F(DiscoveryTest, ClientDLLPathNeedsTheArchitecture) {
  std::string x86 = runtime("a", "x86");
  // amd64 looks under x64, so a folder holding only the x86 library is no runtime for it.
  EXPECT_EQ(ClientDLLPath(x86, "amd64"), "");
  EXPECT_EQ(ClientDLLPath(x86, "386"),
            Join({x86, "EBWebView", "x86", "EmbeddedBrowserWebView.dll"}));
  EXPECT_EQ(ClientDLLPath("  ", "amd64"), "");
  // The library without the browser executable is not a runtime.
  std::string half = runtime("b");
  ASSERT_TRUE(base::Remove(Join(half, "msedgewebview2.exe")));
  EXPECT_EQ(ClientDLLPath(half, "amd64"), "");
}

TEST_F(DiscoveryTest, FindBestInRootPicksHighestVersion) {
  runtime("r/119.0.1.2");
  runtime("r/120.0.0.0");
  runtime("r/Application");
  ASSERT_TRUE(base::WriteFile(path("r/121.0.0.0"), "a file, not a folder"));
  Found f = FindBestInRoot(path("r"), "amd64");
  EXPECT_EQ(f.dir, path("r/120.0.0.0"));
  EXPECT_EQ(f.version, (Version{120, 0, 0, 0}));

  // Equal versions: the first in name order stays.
  runtime("s/120.0");
  runtime("s/120.0.0.0");
  EXPECT_EQ(FindBestInRoot(path("s"), "amd64").dir, path("s/120.0"));

  // A runtime in a folder that is not a version is found, without version.
  runtime("t/Application");
  f = FindBestInRoot(path("t"), "amd64");
  EXPECT_EQ(f.dir, path("t/Application"));
  EXPECT_TRUE(f.version.empty());

  // The root itself counts, and loses to a versioned subfolder.
  std::string root = runtime("u");
  runtime("u/1.0");
  // The root's name "u" parses as no version, so the versioned subfolder wins; searching from
  // u/1.0 itself takes the version from that name.
  EXPECT_EQ(FindBestInRoot(root, "amd64").dir, path("u/1.0"));
  EXPECT_EQ(FindBestInRoot(path("u/1.0"), "amd64").dir, path("u/1.0"));

  EXPECT_EQ(FindBestInRoot(path("missing"), "amd64").dir, "");
  EXPECT_EQ(FindBestInRoot("", "amd64").dir, "");
}

TEST_F(DiscoveryTest, FallbackOrder) {
  std::map<std::string, std::string> env = {
      {"ProgramFiles", path("pf")}, {"ProgramW6432", path("pf")}, {"LOCALAPPDATA", path("local")}};
  auto lookup = [&](const std::string& k) {
    auto it = env.find(k);
    return it == env.end() ? std::string() : it->second;
  };
  // Stable in LOCALAPPDATA beats a newer Beta in ProgramFiles.
  runtime("local/Microsoft/EdgeWebView/Application/100.0.0.0");
  runtime("pf/Microsoft/Edge Beta/Application/130.0.0.0");
  // Stable is tried first and returns once it has a runtime, so Beta's 130 is never considered.
  EXPECT_EQ(FindFallbackDir("amd64", lookup, "", {}),
            path("local/Microsoft/EdgeWebView/Application/100.0.0.0"));
  // Within a channel the highest version over all roots wins.
  runtime("pf/Microsoft/EdgeWebView/Application/101.0.0.0");
  EXPECT_EQ(FindFallbackDir("amd64", lookup, "", {}),
            path("pf/Microsoft/EdgeWebView/Application/101.0.0.0"));
  // Registry candidates come before the install folders, best by version.
  runtime("reg1/90.0");
  runtime("reg2/91.0");
  // The empty entry is skipped and 91.0 beats 90.0; the install folders, though newer, are never
  // reached.
  EXPECT_EQ(FindFallbackDir("amd64", lookup, "", {"", path("reg1"), path("reg2")}),
            path("reg2/91.0"));
  // A runtime beside the application comes first of all.
  runtime("app/EdgeWebView/1.0");
  // The EdgeWebView folder beside the application holds a runtime, so the registry and install
  // folders are never searched.
  EXPECT_EQ(FindFallbackDir("amd64", lookup, path("app"), {path("reg1")}),
            path("app/EdgeWebView/1.0"));
  // Without a lookup function the install folders are not searched.
  EXPECT_EQ(FindFallbackDir("amd64", nullptr, "", {}), "");
  EXPECT_EQ(FindFallbackDir("amd64", nullptr, path("nothing-here"), {path("missing")}), "");
}

TEST(HasRuntimeTest, FrameworkIsAskedFirst) {
  SetWebViewAvailableQuery(nullptr);
  // Depends on this machine, so it serves only as the expected result when the query says no.
  const bool searched = HasRuntime();  // whatever this machine has
  int asked = 0;
  SetWebViewAvailableQuery([&] {
    ++asked;
    return true;
  });
  EXPECT_TRUE(HasRuntime());
  // A "no" from the framework only means the search decides.
  SetWebViewAvailableQuery([&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(HasRuntime(), searched);
  // Each of the two non-null queries was consulted exactly once.
  EXPECT_EQ(asked, 2);
  SetWebViewAvailableQuery(nullptr);
}

class FakeRegistry : public RegistryReader {
 public:
  // key "<hive><view>|<path>" → values by name
  std::map<std::string, std::map<std::string, std::string>> keys;
  static std::string Key(Hive h, View v, const std::string& p) {
    // Hive and view go into the map key, so each of the four combinations is stored separately.
    return std::string(h == Hive::kLocalMachine ? "HKLM" : "HKCU") +
           (v == View::k64 ? "64" : "32") + "|" + p;
  }
  bool ReadValues(Hive hive, View view, const std::string& key,
                  const std::vector<std::string>& names,
                  std::vector<std::pair<bool, std::string>>& values) override {
    // An unknown key returns false; each requested name yields a (found, value) pair with "" when
    // missing, so a known key always gives one entry per name.
    auto it = keys.find(Key(hive, view, key));
    if (it == keys.end()) return false;
    for (const auto& n : names) {
      auto v = it->second.find(n);
      values.emplace_back(v != it->second.end(), v != it->second.end() ? v->second : "");
    }
    return true;
  }
};

TEST(RegistryDirsTest, CandidatesInOrderWithoutDuplicates) {
  using H = RegistryReader::Hive;
  using V = RegistryReader::View;
  const std::string stable = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  const std::string beta = "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
  FakeRegistry reg;
  reg.keys[FakeRegistry::Key(H::kLocalMachine, V::k64,
                             "SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + stable)] = {
      {"EBWebView", "/opt/wv"}};
  reg.keys[FakeRegistry::Key(H::kLocalMachine, V::k32,
                             "SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + stable)] = {
      {"EBWebView", "/OPT/WV/"}};  // same folder, other spelling
  reg.keys[FakeRegistry::Key(H::kCurrentUser, V::k64,
                             "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + stable)] = {
      {"location", "/users/me/wv"}, {"pv", "120.0.1.2"}};
  reg.keys[FakeRegistry::Key(H::kLocalMachine, V::k64,
                             "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + beta)] = {
      {"location", "/beta"}, {"pv", "0.0.0.0"}};
  reg.keys[FakeRegistry::Key(H::kCurrentUser, V::k32,
                             "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + beta)] = {
      {"location", "  "}};  // blank: nothing
  std::map<std::string, std::string> env = {{"ProgramFiles", "/pf"}, {"LOCALAPPDATA", "  "}};
  auto lookup = [&](const std::string& k) { return env.count(k) ? env[k] : std::string(); };

  std::vector<std::string> want = {
      "/opt/wv",
      "/users/me/wv",
      Join("/users/me/wv", "120.0.1.2"),
      Join({"/pf", "Microsoft", "EdgeWebView", "Application", "120.0.1.2"}),
      "/beta",
      Join("/beta", "0.0.0.0"),  // but no install-root candidates for 0.0.0.0
  };
  EXPECT_EQ(readRegistryDirs(reg, lookup), want);
}

}  // namespace
}  // namespace lumio::wv2
