// Downloading the WebView2 bootstrapper and running it.
#include <cstdio>

#include "base/file.h"
#include "base/path.h"
#include "base/url.h"
#include "base/utf.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

// Read buffer size for the body copy; a chunk that would push the total past max_size is rejected
// before it is written.
constexpr size_t kChunk = 32768;

std::vector<std::string> defaultDomains() {
  return {std::begin(kTrustedDomains), std::end(kTrustedDomains)};
}

// Removes the temporary directory unless released.
class TempDirGuard {
 public:
  explicit TempDirGuard(std::string dir) : dir_(std::move(dir)) {}
  // Runs on every return that has not called Release, so any failure after the directory exists
  // leaves nothing behind.
  ~TempDirGuard() {
    if (!dir_.empty()) base::RemoveAll(dir_);
  }
  std::string Release() { return std::exchange(dir_, std::string()); }

 private:
  std::string dir_;
};

}  // namespace

// The scheme is compared case-insensitively and the host lowercased; a host passes when it equals
// a domain or ends in "." plus it, so with "microsoft.com" the host "a.microsoft.com" passes and
// "evilmicrosoft.com" fails. Parsing uses the trimmed text, but messages quote the text as given.
base::Status IsTrustedDownloadURL(std::string_view text, const std::vector<std::string>& domains) {
  auto u = base::ParseUrl(base::TrimSpace(text));
  if (!u) return base::Fail(base::Wrap("无效的 WebView2 下载地址：", u.error()));
  if (!base::EqualFoldAscii(u->scheme, "https")) {
    return base::Fail("拒绝非 HTTPS 下载地址：" + std::string(text));
  }
  std::string host = base::AsciiLower(u->Hostname());
  if (host.empty()) return base::Fail("下载地址缺少主机名：" + std::string(text));
  for (const auto& d : domains) {
    if (host == d || host.ends_with("." + d)) return {};
  }
  return base::Fail("拒绝非微软官方下载地址：" + host);
}

base::Status IsTrustedDownloadURL(std::string_view text) {
  return IsTrustedDownloadURL(text, defaultDomains());
}

base::Result<Downloaded> DownloadBootstrapper(const base::Context& ctx, const std::string& link,
                                              const DownloadSettings& settings) {
  // An empty list falls back to the built-in domains, so no setting can trust nothing.
  const std::vector<std::string> domains =
      settings.trusted_domains.empty() ? defaultDomains() : settings.trusted_domains;
  if (auto st = IsTrustedDownloadURL(link, domains); !st) return base::Fail(st.error());

  base::HttpClientOptions opts;
  // Every redirect must stay on the vendor's HTTPS hosts.
  opts.redirect = [domains](const std::string& next, int requests) -> base::Status {
    // The count is checked first, so a long chain fails with the count message even when every hop
    // is trusted.
    if (requests >= 10) return base::Fail("重定向次数过多");
    return IsTrustedDownloadURL(next, domains);
  };
  opts.ca_file = settings.ca_file;
  auto client = base::NewHttpClient(std::move(opts));
  // This deadline covers both the request and every body read below.
  const base::Context dctx = base::Context::WithTimeout(ctx, settings.timeout);
  auto resp = client->Do(dctx, {"GET", link, {{"User-Agent", kUserAgent}}, ""});
  if (!resp) return base::Fail(base::Wrap("下载 WebView2 安装程序失败：", resp.error()));
  if (resp->status != 200) {
    return base::Fail("下载 WebView2 安装程序失败：HTTP " + std::to_string(resp->status));
  }

  // Created only after a 200 response, so refusals and HTTP errors leave no directory.
  auto dir = base::MkdirTemp(settings.temp_root.empty() ? base::TempDir() : settings.temp_root,
                             "lumio-webview2-*");
  if (!dir) return base::Fail(base::Wrap("创建临时目录失败：", dir.error()));
  TempDirGuard guard(*dir);
  const std::string path = base::path::Join(*dir, kBootstrapperName);
  auto file = base::File::Open(path, base::OpenMode::kWriteTruncate, 0700);
  if (!file) return base::Fail(base::Wrap("写入安装程序失败：", file.error()));

  std::vector<char> buf(kChunk);
  int64_t total = 0;
  char head[2] = {0, 0};
  for (;;) {
    auto n = resp->body->Read(buf.data(), buf.size());
    if (!n) {
      file->Close();
      return base::Fail(base::Wrap("下载 WebView2 安装程序中断：", n.error()));
    }
    if (*n == 0) break;
    // head keeps the first two body bytes even across reads: a first read of "M" sets head[0] with
    // total 1, and the next read's first byte fills head[1].
    for (size_t i = 0; i < *n && total + static_cast<int64_t>(i) < 2; ++i) head[total + i] = buf[i];
    total += static_cast<int64_t>(*n);
    // Strictly greater, so a body of exactly max_size bytes is accepted.
    if (total > settings.max_size) {
      file->Close();
      return base::Fail("下载的安装程序体积异常");
    }
    if (auto st = file->Write(buf.data(), *n); !st) {
      file->Close();
      return base::Fail(base::Wrap("保存安装程序失败：", st.error()));
    }
  }
  if (auto st = file->Close(); !st)
    return base::Fail(base::Wrap("关闭安装程序文件失败：", st.error()));
  // A body shorter than two bytes or not starting with "MZ" is rejected only after the whole copy;
  // the guard then removes the directory.
  if (total < 2 || head[0] != 'M' || head[1] != 'Z') {
    return base::Fail("下载的文件不是有效的 Windows 安装程序");
  }
  // Release hands the directory to the caller, who must remove it.
  return Downloaded{guard.Release(), path};
}

base::Status InstallRuntimeSilent(const base::Context& ctx, const DetailFn& detail,
                                  const InstallSteps& steps) {
  if (detail) detail("正在下载微软 Edge WebView2 组件…");
  auto d = DownloadBootstrapper(ctx, steps.link, steps.download);
  if (!d) return base::Fail(d.error());
  // Takes the directory back so it is removed once verify or run returns, whatever the outcome.
  TempDirGuard guard(d->temp_dir);
  // The bootstrapper is code from the network: run it only when the vendor signed it.
  if (!steps.verify) base::Panic("wv2: no signature verifier");
  if (auto st = steps.verify(d->path); !st) return st;
  if (detail) detail("正在安装 Microsoft Edge WebView2 Runtime…");
  // The run result is returned unchanged.
  return steps.run(ctx, d->path);
}

}  // namespace lumio::wv2
