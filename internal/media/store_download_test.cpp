/*
 * Tests downloadStoreFile against a local HTTPS test server. The cases cover a verified save with
 * progress, replacement of an existing file, a checksum mismatch, refusals before any request, an
 * HTTP error and cancellation during the body. Each test writes into its own temporary folder,
 * removed in TearDown, and the error helper also asserts that a failure leaves no file at dest_.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "internal/media/testing/fake_store.h"

namespace lumio::media {
namespace {

using base::testing::TestRequest;
using base::testing::TestResponse;

class DownloadStoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = base::testing::StartTestServer(true);
    if (!server_) GTEST_SKIP() << "no HTTPS test server in this build";
    base::HttpClientOptions opts;
    opts.ca_file = base::testing::TestCaFile();
    client_ = base::NewHttpClient(opts);
    auto d = base::MkdirTemp(base::TempDir(), "media-dl-test-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    dest_ = base::path::Join(dir_, "pkg.appxbundle");
  }
  void TearDown() override {
    if (!dir_.empty()) base::RemoveAll(dir_);
  }
  // Each served request bumps hits_, so tests can prove that nothing was fetched.
  void serve(const std::string& path, std::string body, int status = 200) {
    server_->Handle(path, [this, body, status](const TestRequest&, TestResponse& w) {
      ++hits_;
      w.status = status;
      w.body = body;
    });
  }
  storeFile file(const std::string& path, const std::string& content) {
    const auto& p = testing::FakePackages().front();
    EXPECT_EQ(content, p.content);
    // Builds the request from the first fake package, wrapping its digest in a space and a newline
    // to exercise trimming. Size is the content length, so progress can reach 100.
    return {"Pkg_1.0.0.0", server_->Url(path), " " + p.sha1 + "\n", int64_t(content.size())};
  }
  std::string error(const storeFile& f, const PercentFn& pct = nullptr,
                    base::Context ctx = base::Context::Background()) {
    auto st = downloadStoreFile(ctx, *client_, dest_, pct, f);
    EXPECT_FALSE(st);
    // Every failure must remove the destination, partial or not.
    EXPECT_FALSE(base::Stat(dest_).has_value()) << "a failed download leaves no file";
    return st ? "" : st.error().Message();
  }

  std::unique_ptr<base::testing::TestHttpServer> server_;
  std::unique_ptr<base::HttpClient> client_;
  std::string dir_, dest_;
  std::atomic<int> hits_{0};
};

TEST_F(DownloadStoreFileTest, SavesAVerifiedFileWithProgress) {
  const std::string content = testing::FakePackages().front().content;
  serve("/pkg", content);
  std::vector<int> pct;
  auto st = downloadStoreFile(
      base::Context::Background(), *client_, dest_, [&](int p) { pct.push_back(p); },
      file("/pkg", content));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(base::ReadFile(dest_).value(), content);
  ASSERT_FALSE(pct.empty());
  // The last report is 100 because the bytes read equal Size.
  EXPECT_EQ(pct.back(), 100);

  // Unknown size: no percentages. An existing file is replaced.
  storeFile f = file("/pkg", content);
  // With Size 0 the progress callback is never called.
  f.Size = 0;
  pct.clear();
  // A pre-existing file proves the destination is truncated and replaced.
  ASSERT_TRUE(base::WriteFile(dest_, std::string(100, 'x')));
  ASSERT_TRUE(downloadStoreFile(
      base::Context::Background(), *client_, dest_, [&](int p) { pct.push_back(p); }, f));
  EXPECT_TRUE(pct.empty());
  EXPECT_EQ(base::ReadFile(dest_).value(), content);
}

TEST_F(DownloadStoreFileTest, ChecksumMismatchLeavesNoFile) {
  const std::string content = testing::FakePackages().front().content;
  // The served body differs from the package whose digest is expected, so the hash check fails
  // after the full download and the file is removed.
  serve("/tampered", "HEVC package 2.2.10.1\n");
  EXPECT_EQ(error(file("/tampered", content)), "media: download Pkg_1.0.0.0: checksum mismatch");
}

TEST_F(DownloadStoreFileTest, RefusedBeforeAnyRequest) {
  const std::string content = testing::FakePackages().front().content;
  serve("/pkg", content);
  storeFile f = file("/pkg", content);
  // Each of these digests fails decoding or is not 20 bytes once decoded.
  for (const char* digest : {"not base64!", "AAAA", "R9GHNxT9EMHQ8xwvVnXtbLEJtvE", ""}) {
    f.SHA1 = digest;
    EXPECT_EQ(error(f), "media: download Pkg_1.0.0.0: invalid SHA-1 digest") << digest;
  }
  f = file("/pkg", content);
  f.URL = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/pkg";
  // The expected message quotes only the scheme and host, without port or path.
  EXPECT_EQ(error(f),
            "media: download Pkg_1.0.0.0: media: refusing non-HTTPS Store download URL "
            "\"http://127.0.0.1\"");
  // Both kinds of refusal happen before any request reaches the server.
  EXPECT_EQ(hits_, 0);
}

TEST_F(DownloadStoreFileTest, HTTPErrors) {
  const std::string content = testing::FakePackages().front().content;
  serve("/gone", content, 404);
  EXPECT_EQ(error(file("/gone", content)), "media: download Pkg_1.0.0.0: HTTP 404");
}

TEST_F(DownloadStoreFileTest, CancelDuringTheBodyLeavesNoFile) {
  const std::string content = testing::FakePackages().front().content;
  server_->Handle("/slow", [](const TestRequest&, TestResponse& w) {
    // Streams two bytes every 50 ms until offset 100000, so the body lasts long enough to be
    // cancelled.
    w.pace = std::chrono::milliseconds(50);
    w.stream = [](int64_t offset, std::string& piece) {
      piece = "xx";
      return offset < 100000;
    };
  });
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  std::atomic<bool> started{false};
  // Waits for the first progress callback, so the cancel lands while the body is being read rather
  // than before the request.
  std::jthread canceller([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ctx.Cancel();
  });
  storeFile f = file("/slow", content);
  // A nonzero Size makes the progress callback fire, which releases the canceller.
  f.Size = 1000000;
  EXPECT_EQ(error(
                f, [&](int) { started = true; }, ctx),
            "media: download Pkg_1.0.0.0: context canceled");
}

}  // namespace
}  // namespace lumio::media
