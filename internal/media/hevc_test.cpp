/*
 * Runs InstallHEVC against a local fake Store server, with PowerShell replaced by a recorder
 * lambda that answers the presence, sideload and Store scripts from fixture fields. Each test sets
 * those answers or breaks the fake server, calls install(), and then checks which scripts ran with
 * which environment, the progress percentages, the composed error text, and that the temporary
 * folder is empty again. The recorder reads the package file while the sideload step is running,
 * because the guard in sideloadHEVC deletes it afterwards. Every test is skipped when this build
 * has no HTTPS test server.
 */
#include "internal/media/hevc.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/media/testing/fake_store.h"

namespace lumio::media {
namespace {

using testing::FakeStore;

// Base name of the package the fake Store serves for build 22631, which the fixture pins; the
// download is saved under this name plus ".appxbundle".
const std::string kPackage = "Microsoft.HEVCVideoExtension_2.2.10.0_x64__8wekyb3d8bbwe";

// InstallHEVC with the Store services on a local server and PowerShell
// replaced by a recorder that answers each of the three scripts.
class InstallHEVCTest : public ::testing::Test {
 public:
  struct Call {
    std::string script;
    std::vector<EnvEntry> env;
    std::string packageAtCall;  // the content at LUMIO_HEVC_PATH while the script ran
  };

  void SetUp() override {
    store_ = FakeStore::Start();
    // GTEST_SKIP leaves temp_ empty, which is why TearDown checks it before removing anything.
    if (!store_) GTEST_SKIP() << "no HTTPS test server in this build";
    auto d = base::MkdirTemp(base::TempDir(), "media-hevc-test-*");
    ASSERT_TRUE(d);
    temp_ = *d;
    steps_.store = store_->Service();
    steps_.ca_file = base::testing::TestCaFile();
    // A per-test root lets the tests assert that the lumio-hevc-* folder created inside it has
    // been removed.
    steps_.temp_root = temp_;
    // The build is pinned so the fake Store's package choice is fixed;
    // OlderWindowsGetsAnOlderPackage overrides it.
    steps_.windowsBuild = [] { return uint16_t{22631}; };
    steps_.powershell = [this](const base::Context&, std::string_view script, const PercentFn& pct,
                               const std::vector<EnvEntry>& env) -> base::Result<std::string> {
      Call c{std::string(script), env, ""};
      for (const auto& [k, v] : env) {
        // The file has to be read here, during the call, because the guard deletes it once
        // sideloadHEVC returns; "<missing>" marks a file that was absent.
        if (k == "LUMIO_HEVC_PATH") c.packageAtCall = base::ReadFile(v).value_or("<missing>");
      }
      calls_.push_back(c);
      // The three scripts are told apart by comparing the full script text.
      if (script == hevcPresenceScript()) return presence_;
      if (script == hevcSideloadScript()) return sideload_;
      if (script == hevcStoreInstallScript()) {
        // Store progress goes straight to the callback InstallHEVC passed in, without the 0–90
        // scaling used for the download.
        for (int p : storeProgress_) pct(p);
        // Hook that runs inside the Store step, so a test can cancel while that step is in
        // progress.
        if (onStore_) onStore_();
        return store_result_;
      }
      // Any other script fails, which makes an unexpected call show up in the test result.
      return base::Fail("unexpected script");
    };
  }
  void TearDown() override {
    if (!temp_.empty()) base::RemoveAll(temp_);
  }
  base::Result<bool> install(const base::Context& ctx = base::Context::Background()) {
    return InstallHEVC(
        ctx, [this](int p) { percents_.push_back(p); }, steps_);
  }
  // True when the fake server received a request under /files/, which is where package downloads
  // go.
  bool anyDownload() {
    for (const auto& r : store_->Requests()) {
      if (r.path.starts_with("/files/")) return true;
    }
    return false;
  }

  std::unique_ptr<FakeStore> store_;
  std::string temp_;
  HEVCSteps steps_;
  std::vector<Call> calls_;
  std::vector<int> percents_;
  // The defaults are package missing, sideload "done" and Store "done", so a plain install()
  // succeeds through the sideload.
  base::Result<std::string> presence_ = std::string("missing");
  base::Result<std::string> sideload_ = std::string("done");
  base::Result<std::string> store_result_ = std::string("done");
  std::vector<int> storeProgress_;
  std::function<void()> onStore_;
};

TEST_F(InstallHEVCTest, AlreadyInstalledNeedsNoNetwork) {
  presence_ = std::string("installed");
  auto r = install();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(*r);
  // Only the presence script ran; neither the sideload nor the Store was reached.
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(store_->Requests().empty());
}

TEST_F(InstallHEVCTest, SideloadsTheVerifiedPackage) {
  // Both a "missing" answer and a PowerShell start failure must lead to the same sideload path.
  for (auto presence : {base::Result<std::string>("missing"),
                        base::Result<std::string>(base::Fail("media: start PowerShell: x"))}) {
    calls_.clear();
    percents_.clear();
    presence_ = presence;
    auto r = install();
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_FALSE(*r);
    // Presence plus sideload only; the Store script is never called after a successful sideload.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].script, hevcSideloadScript());
    ASSERT_EQ(calls_[1].env.size(), 1u);
    const std::string path = calls_[1].env[0].second;
    EXPECT_EQ(base::path::Base(path), kPackage + ".appxbundle");
    EXPECT_TRUE(base::path::Base(base::path::Dir(path)).starts_with("lumio-hevc-"));
    EXPECT_EQ(base::path::Dir(base::path::Dir(path)), temp_);
    EXPECT_EQ(calls_[1].packageAtCall, "HEVC package 2.2.10.0\n");
    // The download spans 0–90 %, the installed package 100 %.
    EXPECT_EQ(percents_, (std::vector<int>{90, 100}));
    // ListDir throws through value() if temp_ is gone; the folder itself stays, and only its
    // lumio-hevc-* child must be removed.
    EXPECT_TRUE(base::ListDir(temp_).value().empty()) << "the temporary folder is removed";
  }
}

TEST_F(InstallHEVCTest, OlderWindowsGetsAnOlderPackage) {
  steps_.windowsBuild = [] { return uint16_t{19045}; };
  ASSERT_TRUE(install());
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].packageAtCall, "HEVC package 2.2.9.0\n");
}

TEST_F(InstallHEVCTest, FallsBackToTheStore) {
  // A 503 from the catalog makes package resolution fail before anything is downloaded, so
  // InstallHEVC falls back to the Store script.
  store_->catalogStatus = 503;
  storeProgress_ = {0, 35, 80};
  auto r = install();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(*r);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].script, hevcStoreInstallScript());
  // The Store's percentages arrive unscaled, and 90/100 never appear because no download finished.
  EXPECT_EQ(percents_, (std::vector<int>{0, 35, 80}));
}

// Each case pairs a sideload failure with a Store failure and expects both parts, joined by "; ",
// in one message.
TEST_F(InstallHEVCTest, BothWaysFailing) {
  struct Case {
    const char* name;
    std::function<void(InstallHEVCTest&)> setup;
    std::string want;
  } cases[] = {
      {"Add-AppxPackage refused, Store not allowed",
       [](InstallHEVCTest& t) {
         t.sideload_ = std::string("error 0x80073CF3");
         t.store_result_ = std::string("error notallowed");
       },
       "media: HEVC install failed: media: Add-AppxPackage " + kPackage +
           ": 0x80073CF3; Store: notallowed"},
      {"no answers at all",
       [](InstallHEVCTest& t) {
         // PowerShell failures pass through verbatim, without the "Store: " prefix that a Store
         // answer gets.
         t.sideload_ = base::Fail("media: PowerShell exited without a result: <nil>");
         t.store_result_ = base::Fail("media: PowerShell exited without a result: <nil>");
       },
       "media: HEVC install failed: media: PowerShell exited without a result: <nil>; media: "
       "PowerShell exited without a result: <nil>"},
      {"tampered package, Store timeout",
       [](InstallHEVCTest& t) {
         // Changing the first package's content makes the checksum check in the download fail, so
         // the sideload never runs its script.
         t.store_->SetContent(testing::FakePackages().front().updateID, "evil\n");
         t.store_result_ = std::string("error timeout");
       },
       "media: HEVC install failed: media: download " + kPackage +
           ": checksum mismatch; Store: timeout"},
      {"odd Store answer",
       [](InstallHEVCTest& t) {
         // An FE3 error stops the package resolution; "something else" shows that an answer
         // without the "error " prefix is kept as it is.
         t.store_->fe3Status = 500;
         t.store_result_ = std::string("something else");
       },
       "media: HEVC install failed: media: FE3 GetCookie: HTTP 500; Store: something else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, so a change made to the catalog, content or status in one case does
    // not leak into the next.
    auto store = FakeStore::Start();
    store_ = std::move(store);
    steps_.store = store_->Service();
    // Reset because a case may have changed the sideload answer and the fixture does not rebuild
    // itself inside the loop.
    sideload_ = std::string("done");
    c.setup(*this);
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.want);
    // The temporary folder must be gone even after a failed download or a rejected package.
    EXPECT_TRUE(base::ListDir(temp_).value().empty()) << "the temporary folder is removed";
  }
}

TEST_F(InstallHEVCTest, UnsafePackageNameIsRefusedBeforeDownloading) {
  // Replaces every occurrence of kPackage with "../" plus kPackage; the search resumes after the
  // inserted text, so the copy just inserted is not matched again.
  auto rename = [](std::string s) {
    const std::string unsafe = "../" + kPackage;
    for (size_t at = s.find(kPackage); at != std::string::npos;
         at = s.find(kPackage, at + unsafe.size())) {
      s.replace(at, kPackage.size(), unsafe);
    }
    return s;
  };
  // Both the catalog and sync responses are renamed, so the resolved package name really carries
  // the '/'.
  store_->catalog = rename(store_->catalog);
  store_->sync = rename(store_->sync);
  store_result_ = std::string("error noitems");
  auto r = install();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "media: HEVC install failed: media: unsafe character '/' in Store package name; "
            "Store: noitems");
  // The name is rejected before any file request reaches the server.
  EXPECT_FALSE(anyDownload());
}

TEST_F(InstallHEVCTest, CancelStopsBeforeTheStore) {
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  // Canceled before the call: the recorder ignores the context, so whichever scripts run still
  // answer, and InstallHEVC's cancellation check must stop it before the Store.
  ctx.Cancel();
  auto r = install(ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::Canceled())) << r.error().Message();
  for (const auto& c : calls_) EXPECT_NE(c.script, hevcStoreInstallScript());

  // Canceled while the Store works: the cancellation, not the Store's answer.
  base::Context ctx2 = base::Context::WithCancel(base::Context::Background());
  calls_.clear();
  sideload_ = std::string("error 0x1");
  store_result_ = std::string("error canceled");
  // Cancels during the Store step; the Store's own answer "error canceled" must be discarded in
  // favor of the cancellation error.
  onStore_ = [&] { ctx2.Cancel(); };
  r = install(ctx2);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::Canceled())) << r.error().Message();
}

TEST(HEVCProviderTest, ChecksThroughMediaFoundation) {
  HEVCProvider p = NewHEVCProvider();
  ASSERT_TRUE(p.install);
  ASSERT_TRUE(p.hasDecoder);
  // No HEVC decoder is registered where these tests run, so the provider answers false.
  EXPECT_FALSE(p.hasDecoder());  // no decoder here (see HasHEVCDecoderTest)
}

}  // namespace
}  // namespace lumio::media
