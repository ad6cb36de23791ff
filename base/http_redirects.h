// What both platforms' HTTP clients share: the loop that sends a request,
// follows the redirects the policy allows and describes the final response.
// The platform supplies only the sending of one request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/http.h"
#include "base/url.h"

namespace base {

// One request on the wire whose final (non-1xx) response's headers are in;
// reading it reads that response's body.
class HttpTransfer : public HttpBody {
 public:
  virtual int StatusCode() const = 0;
  virtual std::vector<HttpHeader> TakeHeaders() = 0;
};

// One request of a chain of redirects, as it is to be sent.
struct HttpHop {
  const std::string& method;
  const std::string& url;  // the text sent
  const Url& parsed;       // the same address, parsed
  const std::vector<HttpHeader>& headers;
  const std::string& body;
};

// Sends one request, redirects not followed.
using HttpSendOne =
    std::function<Result<std::unique_ptr<HttpTransfer>>(const Context& ctx, const HttpHop& hop)>;

// Sends `req` through `send`, asking `policy` before each redirect is
// followed: credentials are dropped when a redirect leaves the host, and a
// 301/302/303 turns a request other than GET or HEAD into a GET without a
// body. Errors read like `Get "<url>": <cause>`.
Result<HttpResponse> DoFollowingRedirects(const Context& ctx, const HttpRequest& req,
                                          const RedirectPolicy& policy, const HttpSendOne& send);

}  // namespace base
