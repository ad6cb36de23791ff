/*
 * Drives the download and install code against two loopback HTTPS servers, of which only the first
 * host is listed as trusted. Each test checks the exact error text that reaches the caller and,
 * through leftovers, that no temporary directory outlives the call. Redirects, the redirect limit,
 * bad bodies, the inclusive size limit, cancellation and the timeout are covered, and the install
 * tests record the order of verify and run through injected steps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/test_http_server.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

using base::testing::TestRequest;
using base::testing::TestResponse;

TEST(TrustedURLTest, Policy) {
  struct Case {
    const char* url;
    const char* error;  // empty: trusted; ends with "…" : a prefix
  } cases[] = {
      {"https://go.microsoft.com/fwlink/p/?LinkId=2124703", ""},
      {"  HTTPS://MSEDGE.NET:443/x ", ""},
      {"https://a.b.azureedge.net/x", ""},
      {"https://windowsupdate.com/", ""},
      {"http://go.microsoft.com/x", "拒绝非 HTTPS 下载地址：http://go.microsoft.com/x"},
      {"https://evilmicrosoft.com/x", "拒绝非微软官方下载地址：evilmicrosoft.com"},
      {"https://microsoft.com.evil.net/", "拒绝非微软官方下载地址：microsoft.com.evil.net"},
      {"https:///path", "下载地址缺少主机名：https:///path"},
      {"https://a b.microsoft.com/", "无效的 WebView2 下载地址：…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto st = IsTrustedDownloadURL(c.url);
    std::string want = c.error;
    if (want.empty()) {
      EXPECT_TRUE(st) << st.error().Message();
    } else if (want.ends_with("…")) {
      ASSERT_FALSE(st);
      // The three bytes removed are the UTF-8 encoding of the trailing "…", leaving the prefix to
      // match.
      EXPECT_TRUE(st.error().Message().starts_with(want.substr(0, want.size() - 3)));
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), want);
    }
  }
}

// Two loopback servers: 127.0.0.1 is "the vendor" (trusted), 127.0.0.2 is not.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vendor_ = base::testing::StartTestServer(true, "127.0.0.1");
    // Every test in the fixture needs this server, so all of them are skipped when the build has
    // none.
    if (!vendor_) GTEST_SKIP() << "no HTTPS test server in this build";
    other_ = base::testing::StartTestServer(true, "127.0.0.2");
    auto d = base::MkdirTemp(base::TempDir(), "wv2-dl-test-*");
    ASSERT_TRUE(d);
    temp_ = *d;
    settings_.trusted_domains = {"127.0.0.1"};
    // Lets the client accept the test servers' certificates.
    settings_.ca_file = base::testing::TestCaFile();
    // Downloads land below temp_, so leftovers sees any directory a call leaves.
    settings_.temp_root = temp_;
  }
  void TearDown() override {
    if (!temp_.empty()) base::RemoveAll(temp_);
  }
  std::vector<std::string> leftovers() {
    // A listing failure yields one placeholder entry, so the emptiness checks fail instead of
    // passing.
    return base::ListDir(temp_).value_or(std::vector<std::string>{"?"});
  }
  void serve(const std::string& path, std::string body, int status = 200) {
    // Body and status are captured by value, so the handler stays valid after serve returns.
    vendor_->Handle(path, [body, status](const TestRequest&, TestResponse& w) {
      w.status = status;
      w.body = body;
    });
  }
  std::string downloadError(const std::string& link) {
    auto r = DownloadBootstrapper(base::Context::Background(), link, settings_);
    // An unexpected success fails here and returns an empty message, which also fails the caller's
    // comparison.
    EXPECT_FALSE(r);
    return r ? std::string() : r.error().Message();
  }

  std::unique_ptr<base::testing::TestHttpServer> vendor_, other_;
  std::string temp_;
  DownloadSettings settings_;
};

TEST_F(DownloadTest, SavesTheExecutable) {
  // 100002 bytes, more than one 32768-byte read buffer, so the copy loop runs several times.
  const std::string exe = "MZ" + std::string(100000, '\x90');
  std::string agent;
  vendor_->Handle("/fwlink", [&](const TestRequest& r, TestResponse& w) {
    agent = r.Header("User-Agent");
    w.body = exe;
  });
  auto r = DownloadBootstrapper(base::Context::Background(), vendor_->Url("/fwlink"), settings_);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(agent, "Lumio/WebView2Bootstrap");
  EXPECT_EQ(base::path::Dir(r->temp_dir), temp_);
  EXPECT_TRUE(base::path::Base(r->temp_dir).starts_with("lumio-webview2-"));
  EXPECT_EQ(r->path, base::path::Join(r->temp_dir, "MicrosoftEdgeWebview2Setup.exe"));
  EXPECT_EQ(base::ReadFile(r->path).value(), exe);
}

// Both links are refused by the URL check before any request, so hits stays zero.
TEST_F(DownloadTest, RefusedBeforeAnyRequest) {
  std::atomic<int> hits{0};
  vendor_->Handle("/x", [&](const TestRequest&, TestResponse& w) {
    ++hits;
    w.body = "MZ";
  });
  std::string plain = "http://127.0.0.1:" + std::to_string(vendor_->Port()) + "/x";
  EXPECT_EQ(downloadError(plain), "拒绝非 HTTPS 下载地址：" + plain);
  EXPECT_EQ(downloadError(other_->Url("/x")), "拒绝非微软官方下载地址：127.0.0.2");
  EXPECT_EQ(hits, 0);
}

TEST_F(DownloadTest, RedirectToAnUntrustedHostFails) {
  std::atomic<int> hits{0};
  other_->Handle("/evil", [&](const TestRequest&, TestResponse& w) {
    ++hits;
    w.body = "MZ";
  });
  vendor_->Handle("/fwlink", [&](const TestRequest&, TestResponse& w) {
    w.status = 302;
    w.headers.push_back({"Location", other_->Url("/evil")});
  });
  // The client wraps the redirect refusal as Get "url": reason. hits stays zero because the target
  // is never requested, and no directory exists because no response arrived.
  EXPECT_EQ(downloadError(vendor_->Url("/fwlink")), "下载 WebView2 安装程序失败：Get \"" +
                                                        other_->Url("/evil") +
                                                        "\": 拒绝非微软官方下载地址：127.0.0.2");
  EXPECT_EQ(hits, 0);
  EXPECT_TRUE(leftovers().empty());
}

// /hop/9 needs nine redirects and succeeds; /hop/10 needs ten and is refused on the last hop, so
// the message names /hop/0.
TEST_F(DownloadTest, RedirectLimit) {
  // /hop/n redirects to /hop/n-1; /hop/0 answers.
  for (int n = 0; n <= 10; ++n) {
    vendor_->Handle("/hop/" + std::to_string(n), [n](const TestRequest&, TestResponse& w) {
      if (n == 0) {
        w.body = "MZ";
        return;
      }
      w.status = 302;
      w.headers.push_back({"Location", "/hop/" + std::to_string(n - 1)});
    });
  }
  auto nine = DownloadBootstrapper(base::Context::Background(), vendor_->Url("/hop/9"), settings_);
  EXPECT_TRUE(nine) << nine.error().Message();
  EXPECT_EQ(downloadError(vendor_->Url("/hop/10")),
            "下载 WebView2 安装程序失败：Get \"" + vendor_->Url("/hop/0") + "\": 重定向次数过多");
}

// The 404 fails before any directory is made; the other three are written to disk, fail the MZ
// check, and have their directories removed by the guard.
TEST_F(DownloadTest, BadResponses) {
  serve("/404", "MZ", 404);
  serve("/html", "<!doctype html><html></html>");
  serve("/empty", "");
  serve("/m", "M");
  EXPECT_EQ(downloadError(vendor_->Url("/404")), "下载 WebView2 安装程序失败：HTTP 404");
  for (const char* p : {"/html", "/empty", "/m"}) {
    EXPECT_EQ(downloadError(vendor_->Url(p)), "下载的文件不是有效的 Windows 安装程序") << p;
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, SizeLimitIsInclusive) {
  // /exact is 100000 bytes and passes because the check is strictly greater; /over is 100001 bytes
  // and fails.
  settings_.max_size = 100000;  // the shipped limit is 256 MiB; the rule is the same
  serve("/exact", "MZ" + std::string(100000 - 2, 'x'));
  serve("/over", "MZ" + std::string(100000 - 1, 'x'));
  auto ok = DownloadBootstrapper(base::Context::Background(), vendor_->Url("/exact"), settings_);
  ASSERT_TRUE(ok) << ok.error().Message();
  // A success releases its directory, so the test removes it before checking leftovers.
  base::RemoveAll(ok->temp_dir);
  EXPECT_EQ(downloadError(vendor_->Url("/over")), "下载的安装程序体积异常");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, CancelDuringTheBodyRemovesEverything) {
  vendor_->Handle("/slow", [](const TestRequest&, TestResponse& w) {
    // Two bytes every 50 ms keep the body streaming long past the cancel, so the failure comes
    // from a body read and carries the interrupted-download message.
    w.pace = std::chrono::milliseconds(50);
    w.stream = [](int64_t offset, std::string& piece) {
      if (offset > 100000) return false;
      piece = offset == 0 ? "MZ" : "xx";
      return true;
    };
  });
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ctx.Cancel();
  });
  auto r = DownloadBootstrapper(ctx, vendor_->Url("/slow"), settings_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "下载 WebView2 安装程序中断：context canceled");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, TimeLimitCoversTheRequest) {
  vendor_->Handle("/stall", [](const TestRequest&, TestResponse& w) {
    // The handler stalls past the 200 ms limit before answering, so the failure comes from the
    // request rather than a body read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    w.body = "MZ";
  });
  settings_.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(downloadError(vendor_->Url("/stall")), "下载 WebView2 安装程序失败：Get \"" +
                                                       vendor_->Url("/stall") +
                                                       "\": context deadline exceeded");
}

TEST_F(DownloadTest, InstallVerifiesBeforeRunning) {
  serve("/fwlink", "MZ-bootstrapper");
  InstallSteps steps;
  steps.link = vendor_->Url("/fwlink");
  steps.download = settings_;
  std::vector<std::string> details, calls;
  std::string ran_path;
  steps.verify = [&](const std::string& p) -> base::Status {
    calls.push_back("verify");
    // verify sees the downloaded bytes at the path run will receive.
    EXPECT_EQ(base::ReadFile(p).value_or(""), "MZ-bootstrapper");
    return {};
  };
  steps.run = [&](const base::Context&, const std::string& p) -> base::Status {
    calls.push_back("run");
    ran_path = p;
    // The file still exists while run executes; by the time InstallRuntimeSilent returns, its
    // guard has removed it.
    EXPECT_TRUE(base::Stat(p));
    return base::Fail("静默安装 WebView2 失败：exit status 1");
  };
  auto detail = [&](std::string_view line) { details.emplace_back(line); };
  auto st = InstallRuntimeSilent(base::Context::Background(), detail, steps);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "静默安装 WebView2 失败：exit status 1");
  EXPECT_EQ(calls, (std::vector<std::string>{"verify", "run"}));
  EXPECT_EQ(details, (std::vector<std::string>{"正在下载微软 Edge WebView2 组件…",
                                               "正在安装 Microsoft Edge WebView2 Runtime…"}));
  EXPECT_FALSE(base::Stat(ran_path));
  EXPECT_TRUE(leftovers().empty());

  // A bootstrapper the vendor did not sign is never run.
  calls.clear();
  details.clear();
  // A failed verify returns its error unchanged, run is never called, and only the download detail
  // line was sent.
  steps.verify = [&](const std::string&) -> base::Status {
    calls.push_back("verify");
    return base::Fail("WebView2 安装程序的签名者不是微软：Someone Else");
  };
  st = InstallRuntimeSilent(base::Context::Background(), detail, steps);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "WebView2 安装程序的签名者不是微软：Someone Else");
  EXPECT_EQ(calls, (std::vector<std::string>{"verify"}));
  EXPECT_EQ(details.size(), 1u);
  EXPECT_TRUE(leftovers().empty());

  // Success; no detail callback.
  steps.verify = [](const std::string&) { return base::Status{}; };
  steps.run = [](const base::Context&, const std::string&) { return base::Status{}; };
  // A null detail callback is allowed, and the temporary directory is removed after a success too.
  EXPECT_TRUE(InstallRuntimeSilent(base::Context::Background(), nullptr, steps));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, InstallReturnsTheDownloadError) {
  InstallSteps steps;
  // Plain HTTP is refused before any download; verify is left unset but never reached, since the
  // download error returns first.
  steps.link = "http://127.0.0.1/";
  steps.download = settings_;
  bool ran = false;
  steps.run = [&](const base::Context&, const std::string&) {
    ran = true;
    return base::Status{};
  };
  auto st = InstallRuntimeSilent(base::Context::Background(), nullptr, steps);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "拒绝非 HTTPS 下载地址：http://127.0.0.1/");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace lumio::wv2
