// The HTTP client on WinHTTP, which ships with Windows. The session honours
// the system's proxy configuration; HTTP(S)_PROXY / NO_PROXY from the
// environment take precedence, as for the command-line tools people use to
// test their setup. Redirects are not followed by WinHTTP but here, after
// asking the policy. WinHTTP runs synchronously; a watcher thread closes the
// request handle when the context ends, which aborts a blocked call.
#include <windows.h>
// windows.h first.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/http.h"
#include "base/http_redirects.h"
#include "base/proxy_env.h"
#include "base/url.h"
#include "base/utf.h"

namespace base {
namespace {

// The error of a failed WinHTTP call; its text comes from winhttp.dll's
// message table for the WinHTTP range.
Error winhttpError(DWORD code, std::string_view op) {
  if (code < 12000 || code > 12199) return Error::Win32(code, op);
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) {
    text = WideToUtf8(std::wstring_view(buf, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
      text.pop_back();
    }
  }
  if (buf != nullptr) LocalFree(buf);
  if (text.empty()) text = "WinHTTP error " + std::to_string(code);
  return Error::Os(OsCodeKind::kWin32, code, std::string(op) + ": " + text);
}

struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET x) : h(x) {}
  ~Handle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// One request (no redirects) and the thread that aborts it when the context
// ends; once its headers are in, reading it reads the body.
class Transfer : public HttpTransfer {
 public:
  explicit Transfer(const Context& ctx) : ctx_(ctx) {}
  ~Transfer() override {
    stopWatcher();
    closeRequest();
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Status Start(HINTERNET session, const std::string& method, const Url& url,
               const std::vector<HttpHeader>& headers, const std::string& body) {
    const bool https = EqualFoldAscii(url.scheme, "https");
    INTERNET_PORT port = https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (std::string p = url.Port(); !p.empty()) {
      unsigned v = 0;
      auto r = std::from_chars(p.data(), p.data() + p.size(), v);
      if (r.ec != std::errc() || v == 0 || v > 65535) return Fail("invalid port " + p);
      port = static_cast<INTERNET_PORT>(v);
    }
    conn_.h = WinHttpConnect(session, Utf8ToWide(url.Hostname()).c_str(), port, 0);
    if (conn_.h == nullptr) return Fail(winhttpError(GetLastError(), "WinHttpConnect"));
    req_ = WinHttpOpenRequest(conn_.h, Utf8ToWide(method).c_str(),
                              Utf8ToWide(url.RequestUri()).c_str(), nullptr, WINHTTP_NO_REFERER,
                              WINHTTP_DEFAULT_ACCEPT_TYPES,
                              WINHTTP_FLAG_ESCAPE_DISABLE | (https ? WINHTTP_FLAG_SECURE : 0));
    if (req_ == nullptr) return Fail(winhttpError(GetLastError(), "WinHttpOpenRequest"));
    // No single wait may outlast the context's deadline.
    if (auto deadline = ctx_.Deadline(); deadline != Context::Clock::time_point::max()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Context::Clock::now())
              .count();
      int ms = static_cast<int>(std::clamp<long long>(left, 1, 60000));
      WinHttpSetTimeouts(req_, ms, ms, std::min(ms, 30000), std::min(ms, 30000));
    }
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req_, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (auto proxy = ProxyFromEnvironment(url, [](const std::string& k) { return Getenv(k); });
        !proxy.empty()) {
      std::wstring wproxy = Utf8ToWide(proxy);
      WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, wproxy.data(), nullptr};
      WinHttpSetOption(req_, WINHTTP_OPTION_PROXY, &info, sizeof info);
    }
    std::wstring extra;
    for (const auto& h : headers) extra += Utf8ToWide(h.name + ": " + h.value + "\r\n");
    if (!extra.empty() &&
        !WinHttpAddRequestHeaders(req_, extra.c_str(), static_cast<DWORD>(extra.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return Fail(winhttpError(GetLastError(), "WinHttpAddRequestHeaders"));
    }
    startWatcher();
    if (!WinHttpSendRequest(req_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
      return Fail(callError("WinHttpSendRequest"));
    }
    if (!WinHttpReceiveResponse(req_, nullptr)) return Fail(callError("WinHttpReceiveResponse"));
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(req_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return Fail(callError("WinHttpQueryHeaders"));
    }
    status_ = static_cast<int>(status);
    size = 0;
    WinHttpQueryHeaders(req_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
      std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
      if (WinHttpQueryHeaders(req_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                              raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        raw.resize(size / sizeof(wchar_t));
        parseHeaders(WideToUtf8(raw));
      }
    }
    return {};
  }

  Result<size_t> Read(void* buf, size_t n) override {
    if (Error e = ctx_.Err(); !e.IsNull()) return Fail(e);
    // Ask what has arrived first: a read for more than that may wait to fill
    // the whole buffer, and the context is only checked between calls.
    DWORD avail = 0;
    if (!WinHttpQueryDataAvailable(req_, &avail)) {
      return Fail(callError("WinHttpQueryDataAvailable"));
    }
    if (avail == 0) return 0;  // end of the body
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>({n, avail, size_t{1} << 20}));
    if (!WinHttpReadData(req_, buf, want, &got)) return Fail(callError("WinHttpReadData"));
    return static_cast<size_t>(got);
  }

  int StatusCode() const override { return status_; }
  std::vector<HttpHeader> TakeHeaders() override { return std::move(headers_); }

 private:
  // A failed call: when the context ended meanwhile (the watcher closed the
  // handle) that is the reason to report.
  Error callError(std::string_view op) {
    DWORD code = GetLastError();
    if (Error e = ctx_.Err(); !e.IsNull()) return e;
    return winhttpError(code, op);
  }

  void parseHeaders(std::string_view raw) {
    bool first = true;
    while (!raw.empty()) {
      size_t end = raw.find("\r\n");
      std::string_view line = raw.substr(0, end);
      raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 2);
      if (first) {  // the status line
        first = false;
        continue;
      }
      if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers_.push_back({std::string(TrimSpace(line.substr(0, colon))),
                            std::string(TrimSpace(line.substr(colon + 1)))});
      }
    }
  }

  // Closing the request handle from another thread is WinHTTP's way to abort
  // a blocked synchronous call; the owner's later calls on it then fail.
  void startWatcher() {
    watcher_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!stop_) {
        if (!ctx_.Err().IsNull()) {
          if (!closed_) WinHttpCloseHandle(req_);
          closed_ = true;
          return;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(20));
      }
    });
  }

  void stopWatcher() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }
  void closeRequest() {
    std::lock_guard lock(mu_);
    if (req_ != nullptr && !closed_) WinHttpCloseHandle(req_);
    closed_ = true;
  }

  Context ctx_;
  Handle conn_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  HINTERNET req_ = nullptr;  // set before the watcher starts, then only read
  bool closed_ = false;      // under mu_
  std::thread watcher_;
  int status_ = 0;
  std::vector<HttpHeader> headers_;
};

class WinHttpClient : public HttpClient {
 public:
  explicit WinHttpClient(HttpClientOptions o) : opts_(std::move(o)) {
    if (!opts_.redirect) opts_.redirect = DefaultRedirectPolicy;
    // Automatic proxy (Windows 8.1 and later) follows the system's settings
    // including auto-configuration scripts; older systems know only the
    // default (WinHTTP's own) configuration.
    session_.h = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    if (session_.h == nullptr) {
      session_.h = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session_.h != nullptr) {
      DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
      protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
      if (!WinHttpSetOption(session_.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                            sizeof protocols)) {
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(session_.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
      }
    }
  }

  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& req) override {
    if (session_.h == nullptr) {
      return Fail(
          HttpRequestError(req.method, req.url, winhttpError(GetLastError(), "WinHttpOpen")));
    }
    return DoFollowingRedirects(ctx, req, opts_.redirect,
                                std::bind_front(&WinHttpClient::send, this));
  }

 private:
  Result<std::unique_ptr<HttpTransfer>> send(const Context& ctx, const HttpHop& hop) {
    const std::string scheme = AsciiLower(hop.parsed.scheme);
    if (scheme != "http" && scheme != "https") {
      return Fail("unsupported protocol scheme \"" + hop.parsed.scheme + "\"");
    }
    auto t = std::make_unique<Transfer>(ctx);
    if (auto st = t->Start(session_.h, hop.method, hop.parsed, hop.headers, hop.body); !st) {
      return Fail(st.error());
    }
    return t;
  }

  HttpClientOptions opts_;
  Handle session_;
};

}  // namespace

std::unique_ptr<HttpClient> NewHttpClient(HttpClientOptions options) {
  return std::make_unique<WinHttpClient>(std::move(options));
}

}  // namespace base
