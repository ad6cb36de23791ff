#include "base/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/test_http_server.h"

namespace base {
namespace {

using testing::StartTestServer;
using testing::TestCaFile;
using testing::TestRequest;
using testing::TestResponse;

// Loopback servers on two addresses (two distinct hosts for redirects);
// HTTPS where the test build can serve it.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = StartTestServer(true, "127.0.0.1");
    tls_ = a_ != nullptr;
    // When TLS cannot start, the first server falls back to plain HTTP and the second follows the
    // same choice, so both hosts share one scheme.
    if (!tls_) a_ = StartTestServer(false, "127.0.0.1");
    b_ = StartTestServer(tls_, "127.0.0.2");
  }
  std::unique_ptr<HttpClient> client(RedirectPolicy policy = {}) {
    // Each client trusts the test authority file; an empty policy means DefaultRedirectPolicy.
    return NewHttpClient({std::move(policy), TestCaFile()});
  }
  static std::string readAll(HttpResponse& r) {
    // The 1 GiB limit is never reached here; a read failure fails the test and yields an empty
    // string.
    auto body = ReadAllLimited(*r.body, 1 << 30);
    EXPECT_TRUE(body) << body.error().Message();
    return body.value_or("");
  }

  bool tls_ = false;
  std::unique_ptr<testing::TestHttpServer> a_, b_;
};

TEST_F(HttpTest, GetSendsHeadersAndReturnsBody) {
  a_->Handle("/echo", [](const TestRequest& r, TestResponse& w) {
    w.headers.push_back({"X-Seen-Agent", r.Header("User-Agent")});
    w.body = r.method + " " + r.query;
  });
  auto resp = client()->Do(Context::Background(),
                           {"GET", a_->Url("/echo?a=1"), {{"User-Agent", "Lumio/Test"}}, ""});
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->Header("x-seen-agent"), "Lumio/Test");
  // 7 is the length of "GET a=1", the echoed method and query.
  EXPECT_EQ(resp->content_length, 7);
  EXPECT_EQ(readAll(*resp), "GET a=1");
}

TEST_F(HttpTest, PostSendsBodyAndContentType) {
  a_->Handle("/soap", [](const TestRequest& r, TestResponse& w) {
    w.status = 201;
    w.body = r.method + "|" + r.Header("Content-Type") + "|" + r.body;
  });
  auto resp = client()->Do(Context::Background(),
                           {"POST",
                            a_->Url("/soap"),
                            {{"Content-Type", "application/soap+xml; charset=utf-8"}},
                            "<x/>"});
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->status, 201);
  EXPECT_EQ(readAll(*resp), "POST|application/soap+xml; charset=utf-8|<x/>");
}

TEST_F(HttpTest, NonSuccessStatusIsAResponse) {
  a_->Handle("/missing", [](const TestRequest&, TestResponse& w) { w.status = 404; });
  auto resp = client()->Do(Context::Background(), {"GET", a_->Url("/missing"), {}, ""});
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->status, 404);
}

TEST_F(HttpTest, RedirectsAcrossHostsAskThePolicy) {
  // a:/start -> b:/hop (absolute) -> b:/end (relative) -> 200
  a_->Handle("/start", [&](const TestRequest&, TestResponse& w) {
    w.status = 302;
    w.headers.push_back({"Location", b_->Url("/hop")});
  });
  b_->Handle("/hop", [](const TestRequest&, TestResponse& w) {
    w.status = 301;
    w.headers.push_back({"Location", "end?x=y"});
  });
  b_->Handle("/end", [](const TestRequest& r, TestResponse& w) {
    w.body = "end " + r.Header("User-Agent");
  });
  std::vector<std::pair<std::string, int>> seen;
  auto c = client([&](const std::string& next, int n) {
    seen.emplace_back(next, n);
    return Status{};
  });
  auto resp =
      c->Do(Context::Background(), {"GET", a_->Url("/start"), {{"User-Agent", "UA/1"}}, ""});
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(readAll(*resp), "end UA/1");
  // The final address is the relative Location "end?x=y" resolved against b:/hop.
  EXPECT_EQ(resp->url, b_->Url("/end?x=y"));
  ASSERT_EQ(seen.size(), 2u);
  // Each count equals the requests already answered: the first redirect comes after 1 request and
  // the second after 2.
  EXPECT_EQ(seen[0], std::make_pair(b_->Url("/hop"), 1));
  EXPECT_EQ(seen[1], std::make_pair(b_->Url("/end?x=y"), 2));
}

TEST_F(HttpTest, PolicyErrorStopsTheRequestInsideClientText) {
  a_->Handle("/start", [&](const TestRequest&, TestResponse& w) {
    w.status = 307;
    w.headers.push_back({"Location", b_->Url("/elsewhere")});
  });
  std::atomic<int> hits{0};
  b_->Handle("/elsewhere", [&](const TestRequest&, TestResponse&) { ++hits; });
  const Error refused = Error::New("not allowed");
  auto resp = client([&](const std::string&, int) {
                // Every redirect is refused, so the 307 target is never requested, and the refusal
                // can still be matched with Is through the wrapping.
                return Status(Fail(refused));
              })->Do(Context::Background(), {"GET", a_->Url("/start"), {}, ""});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), refused));
  // The message names the refused target, not the starting address, because the loop had already
  // moved its url on.
  EXPECT_EQ(resp.error().Message(), "Get \"" + b_->Url("/elsewhere") + "\": not allowed");
  EXPECT_EQ(hits, 0);
}

TEST_F(HttpTest, DefaultPolicyStopsAfterTenRedirects) {
  a_->Handle("/loop", [&](const TestRequest& r, TestResponse& w) {
    // The query reads "n=<k>", so substr(2) is k, and each hop redirects to k+1.
    int n = r.query.empty() ? 0 : std::stoi(r.query.substr(2));
    w.status = 302;
    w.headers.push_back({"Location", "/loop?n=" + std::to_string(n + 1)});
  });
  auto resp = client()->Do(Context::Background(), {"GET", a_->Url("/loop"), {}, ""});
  ASSERT_FALSE(resp);
  // Requests reach /loop and then n=1 through n=9; the redirect to n=10 comes after 10 requests
  // and is refused.
  EXPECT_EQ(resp.error().Message(),
            "Get \"" + a_->Url("/loop?n=10") + "\": stopped after 10 redirects");
}

TEST_F(HttpTest, SeeOtherAfterPostBecomesGet) {
  a_->Handle("/form", [](const TestRequest&, TestResponse& w) {
    w.status = 303;
    w.headers.push_back({"Location", "/result"});
  });
  a_->Handle("/result",
             [](const TestRequest& r, TestResponse& w) { w.body = r.method + ":" + r.body; });
  auto resp = client()->Do(Context::Background(), {"POST", a_->Url("/form"), {}, "data"});
  ASSERT_TRUE(resp) << resp.error().Message();
  // The 303 drops the body and switches to GET, so nothing follows the colon.
  EXPECT_EQ(readAll(*resp), "GET:");
}

TEST_F(HttpTest, LargeBodyStreamsAndLimitIsEnforced) {
  // 8 MiB served in 64 KiB pieces, each of whose bytes equals the piece's index.
  constexpr int64_t kSize = 8 << 20;
  a_->Handle("/big", [](const TestRequest&, TestResponse& w) {
    w.stream_length = kSize;
    w.stream = [](int64_t offset, std::string& piece) {
      if (offset >= kSize) return false;
      piece.assign(std::min<int64_t>(65536, kSize - offset), static_cast<char>(offset / 65536));
      return true;
    };
  });
  auto c = client();
  auto resp = c->Do(Context::Background(), {"GET", a_->Url("/big"), {}, ""});
  ASSERT_TRUE(resp) << resp.error().Message();
  EXPECT_EQ(resp->content_length, kSize);
  std::string body = readAll(*resp);
  ASSERT_EQ(static_cast<int64_t>(body.size()), kSize);
  // Offset 65536*3+5 lies in piece 3, so that byte is 3.
  EXPECT_EQ(body[65536 * 3 + 5], 3);

  auto again = c->Do(Context::Background(), {"GET", a_->Url("/big"), {}, ""});
  ASSERT_TRUE(again);
  // One byte short of the full body, so the read has to fail with the sentinel.
  auto limited = ReadAllLimited(*again->body, kSize - 1);
  ASSERT_FALSE(limited);
  EXPECT_TRUE(Is(limited.error(), ErrBodyTooLarge()));
}

TEST_F(HttpTest, CancelWhileReadingASlowBody) {
  a_->Handle("/slow", [](const TestRequest&, TestResponse& w) {
    w.pace = std::chrono::milliseconds(100);
    w.stream = [](int64_t offset, std::string& piece) {
      // About a thousand one-byte pieces 100 ms apart would take roughly 100 s; the cancel at 300
      // ms has to interrupt the blocked read.
      if (offset > 1000) return false;
      piece = "x";
      return true;
    };
  });
  Context ctx = Context::WithCancel(Context::Background());
  auto resp = client()->Do(ctx, {"GET", a_->Url("/slow"), {}, ""});
  ASSERT_TRUE(resp) << resp.error().Message();
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctx.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto body = ReadAllLimited(*resp->body, 1 << 20);
  ASSERT_FALSE(body);
  EXPECT_TRUE(Is(body.error(), Canceled()));
  // Five seconds bounds how long the cancel may take to reach the blocked read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpTest, DeadlineWhileWaitingForHeaders) {
  a_->Handle("/stall", [](const TestRequest&, TestResponse& w) {
    // The answer comes after 1.5 s, well past the 200 ms deadline, so Do fails while waiting for
    // headers.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    w.body = "late";
  });
  Context ctx = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(200));
  auto resp = client()->Do(ctx, {"GET", a_->Url("/stall"), {}, ""});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), DeadlineExceeded()));
  EXPECT_EQ(resp.error().Message(), "Get \"" + a_->Url("/stall") + "\": context deadline exceeded");
}

TEST_F(HttpTest, TransportFailures) {
  // Runs only when the authority is given per client; a client built without it has to reject the
  // server's certificate.
  if (tls_ && !TestCaFile().empty()) {
    // Without the test authority the server's certificate is not trusted
    // (where the authority is given per client rather than installed).
    a_->Handle("/x", [](const TestRequest&, TestResponse& w) { w.body = "x"; });
    auto resp = NewHttpClient()->Do(Context::Background(), {"GET", a_->Url("/x"), {}, ""});
    EXPECT_FALSE(resp);
  }
  // Nothing listens on the port of a stopped server.
  std::string url = b_->Url("/gone");
  // Destroying the server frees its port, so the connection fails; only the message prefix is
  // checked, not the cause.
  b_.reset();
  auto resp = client()->Do(Context::Background(), {"GET", url, {}, ""});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().Message().starts_with("Get \"" + url + "\": "));
}

}  // namespace
}  // namespace base
