// An HTTP(S) client. Requests are bound to a Context (deadline and cancel
// apply to the whole exchange, body included); redirects are followed by the
// client after asking a policy that sees each next address; the body streams.
// Windows uses WinHTTP (system proxy settings, plus HTTP(S)_PROXY / NO_PROXY
// from the environment); elsewhere libcurl serves tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace base {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;  // sent when not empty (and with POST even when empty)
};

// Asked before each redirect is followed: the address it leads to (already
// resolved against the current one) and how many requests were made so far.
// An error stops the request; the client returns it inside its own text.
using RedirectPolicy = std::function<Status(const std::string& next_url, int requests_so_far)>;

// The default policy: follow up to 10 redirects ("stopped after 10 redirects").
Status DefaultRedirectPolicy(const std::string& next_url, int requests_so_far);

// A response body. Reads block until data arrives, the body ends (0), the
// request's context ends, or the transfer fails. Destroying it closes the
// connection's stream.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  virtual Result<size_t> Read(void* buf, size_t n) = 0;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;
  int64_t content_length = -1;  // -1 when unknown
  std::string url;              // the address that answered (after redirects)
  std::unique_ptr<HttpBody> body;

  // The first header of that name (ignoring case), or empty.
  std::string Header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request, follows redirects the policy allows, and returns when
  // the final response's headers have arrived. Transport and policy errors
  // read like `Get "<url>": <cause>`.
  virtual Result<HttpResponse> Do(const Context& ctx, const HttpRequest& req) = 0;
};

struct HttpClientOptions {
  RedirectPolicy redirect;  // empty: DefaultRedirectPolicy
  // PEM file of the certificate authorities to trust instead of the
  // system's (tests against a local server); empty: the system's trust.
  // WinHTTP has no such setting: on Windows the authority must be in the
  // user's Root store, and this is ignored.
  std::string ca_file;
};

// The platform's client.
std::unique_ptr<HttpClient> NewHttpClient(HttpClientOptions options = {});

// Sentinel: a body was longer than the caller's limit.
const Error& ErrBodyTooLarge();

// Reads the whole body; more than `limit` bytes fails with ErrBodyTooLarge.
Result<std::string> ReadAllLimited(HttpBody& body, size_t limit);

// "Get", "Post", ...: the method as the client's error text writes it.
std::string HttpErrorVerb(std::string_view method);
// `<Verb> "<url>": <cause>`, wrapping the cause.
Error HttpRequestError(std::string_view method, std::string_view url, const Error& cause);

}  // namespace base
