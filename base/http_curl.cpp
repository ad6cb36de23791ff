// The HTTP client on libcurl (non-Windows builds, where tests use it). One
// multi handle per transfer, driven from the calling thread: Do pumps it
// until the headers are in, each body Read pumps it until data arrives, so
// nothing is buffered beyond what one pump delivers and no thread is needed.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "base/http.h"
#include "base/http_redirects.h"
#include "base/url.h"
#include "base/utf.h"

namespace base {
namespace {

// The longest single wait in pump, so a cancel is noticed within about 50 ms even while nothing
// arrives.
constexpr auto kPollStep = std::chrono::milliseconds(50);

// std::call_once runs curl_global_init once per process, however many clients are built and from
// however many threads.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request; once its headers are in, reading it reads the body.
class Transfer : public HttpTransfer {
 public:
  // Each Transfer owns one multi and one easy handle; a failed init panics instead of returning an
  // error.
  Transfer(const Context& ctx, std::string ca_file) : ctx_(ctx), ca_file_(std::move(ca_file)) {
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (multi_ == nullptr || easy_ == nullptr) Panic("http: curl init failed");
    errbuf_[0] = 0;
  }
  // The easy handle is detached from the multi handle before either is cleaned up, and the header
  // list is freed only after the easy handle that points at it is gone.
  ~Transfer() override {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Status Start(const std::string& method, const std::string& url,
               const std::vector<HttpHeader>& headers, const std::string& body) {
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);  // redirects go through the policy
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A null value sends no Accept-Encoding and turns decoding off, so Read yields the bytes as
    // the server sent them.
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    // Both callbacks receive `this`, so the Transfer must stay put while curl runs; copying is
    // deleted and the client holds it by unique_ptr.
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // With a CA file, CAPATH is cleared so that only the file's authorities are trusted.
    if (!ca_file_.empty()) {
      curl_easy_setopt(easy_, CURLOPT_CAINFO, ca_file_.c_str());
      curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
    }
    if (method == "GET") {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
      // Every method except GET and HEAD goes out as a POST with the body copied into curl, so
      // `body` need not outlive Start; a verb such as PUT then replaces POST on the request line.
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str());
      if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // No "Expect: 100-continue" round trip for request bodies.
    headers_ = curl_slist_append(headers_, "Expect:");
    for (const auto& h : headers) {
      headers_ = curl_slist_append(headers_, (h.name + ": " + h.value).c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    // Nothing is sent yet; the multi handle only does work inside pump.
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return Fail("http: cannot start request");
    added_ = true;
    return {};
  }

  // Runs the transfer until the final response's headers are in.
  Status AwaitHeaders() {
    // A transfer that ends without a final status, such as a refused connection, leaves the loop
    // with done_ set but not headers_done_.
    while (!headers_done_ && !done_) {
      if (auto st = pump(true); !st) return st;
    }
    if (!headers_done_) return Fail(transferError());
    return {};
  }

  Result<size_t> Read(void* buf, size_t n) override {
    // The buffer is refilled only once every buffered byte has been handed out; one pump may
    // deliver more than `n`, and the rest is served by later calls.
    while (pos_ == data_.size()) {
      data_.clear();
      pos_ = 0;
      if (done_) {
        // A failed transfer reports its failure only after the data already delivered has been
        // read.
        if (result_ != CURLE_OK) return Fail(transferError());
        return 0;
      }
      if (auto st = pump(false); !st) return Fail(st.error());
    }
    size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

  int StatusCode() const override { return status_; }
  std::vector<HttpHeader> TakeHeaders() override { return std::move(resp_headers_); }

 private:
  // Lets curl work once, then waits (briefly, so the context is seen) unless
  // what the caller waits for — the headers, or body data — has arrived.
  Status pump(bool for_headers) {
    // The context is checked before any work, so a cancelled or expired context fails the next
    // pump even when curl has more to deliver.
    if (Error e = ctx_.Err(); !e.IsNull()) return Fail(e);
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    // Drains every queued message; only CURLMSG_DONE matters, and it records the transfer's result
    // code.
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = m->data.result;
      }
    }
    // There is no wait once the transfer has ended or what the caller needs is here; otherwise the
    // loops in AwaitHeaders and Read call again.
    if (done_ || (for_headers ? headers_done_ : pos_ < data_.size())) return {};
    auto wait = kPollStep;
    auto deadline = ctx_.Deadline();
    // With a deadline, the wait is the time left clamped to 0..50 ms: 20 ms before the deadline it
    // waits 20 ms, and past it 0, so the next pump sees the expired context.
    if (deadline != Context::Clock::time_point::max()) {
      auto left_time =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Context::Clock::now());
      wait = std::clamp(left_time, std::chrono::milliseconds(0), wait);
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    return {};
  }

  Error transferError() const {
    // The error buffer holds curl's detailed message when it was filled; otherwise the generic
    // text for the result code is used.
    std::string msg = errbuf_[0] ? std::string(errbuf_) : curl_easy_strerror(result_);
    return Error::New(std::move(msg));
  }

  static size_t onHeader(char* p, size_t size, size_t n, void* self_) {
    auto* self = static_cast<Transfer*>(self_);
    std::string_view line(p, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Each status line, interim 1xx ones included, lands here; after 100 Continue then 200, only
    // the 200's headers remain.
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim (1xx) response before it is forgotten.
      self->resp_headers_.clear();
      size_t sp = line.find(' ');
      int code = 0;
      if (sp != std::string_view::npos) {
        // The code is the digits after the first space: "HTTP/1.1 404 Not Found" gives 404, and a
        // line without a space leaves 0.
        std::from_chars(line.data() + sp + 1, line.data() + line.size(), code);
      }
      self->status_ = code;
    } else if (line.empty()) {
      // A blank line ends a header block; only a block with status 200 or above marks the headers
      // done, so a 1xx block is passed over.
      if (self->status_ >= 200) self->headers_done_ = true;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      self->resp_headers_.push_back({std::string(TrimSpace(line.substr(0, colon))),
                                     std::string(TrimSpace(line.substr(colon + 1)))});
    }
    // Returning anything other than size*n would make curl abort, so every header line is
    // accepted.
    return size * n;
  }

  static size_t onData(char* p, size_t size, size_t n, void* self_) {
    auto* self = static_cast<Transfer*>(self_);
    // Body bytes are buffered without a cap; pump returns as soon as any are present, so this
    // holds about what one curl_multi_perform delivers.
    self->data_.append(p, size * n);
    return size * n;
  }

  Context ctx_;
  std::string ca_file_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  bool added_ = false;
  char errbuf_[CURL_ERROR_SIZE];

  int status_ = 0;
  std::vector<HttpHeader> resp_headers_;
  bool headers_done_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::string data_;
  size_t pos_ = 0;
};

class CurlClient : public HttpClient {
 public:
  explicit CurlClient(HttpClientOptions o) : opts_(std::move(o)) {
    // An empty policy falls back to the 10-redirect default.
    if (!opts_.redirect) opts_.redirect = DefaultRedirectPolicy;
    globalInit();
  }

  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& req) override {
    // The shared redirect loop calls send once for each hop.
    return DoFollowingRedirects(ctx, req, opts_.redirect, std::bind_front(&CurlClient::send, this));
  }

 private:
  Result<std::unique_ptr<HttpTransfer>> send(const Context& ctx, const HttpHop& hop) {
    auto t = std::make_unique<Transfer>(ctx, opts_.ca_file);
    if (auto st = t->Start(hop.method, hop.url, hop.headers, hop.body); !st) {
      return Fail(st.error());
    }
    // Only a transfer whose final headers are in is returned; on failure the unique_ptr destroys
    // it and its handles.
    if (auto st = t->AwaitHeaders(); !st) return Fail(st.error());
    return t;
  }

  HttpClientOptions opts_;
};

}  // namespace

std::unique_ptr<HttpClient> NewHttpClient(HttpClientOptions options) {
  return std::make_unique<CurlClient>(std::move(options));
}

}  // namespace base
