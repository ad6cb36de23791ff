/*
 * The redirect loop shared by the platform clients: each hop goes through the supplied send
 * function, and a 301, 302, 303, 307 or 308 response carrying a Location is resolved against the
 * current address, put to the policy and becomes the next hop. Method, body, headers and address
 * are local copies that each redirect edits, so the caller's request stays untouched. Every
 * failure is wrapped with the caller's method and the address being requested at that moment.
 */
#include "base/http_redirects.h"

#include <charconv>

#include "base/utf.h"

namespace base {
namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void eraseHeaders(std::vector<HttpHeader>& headers, std::string_view a, std::string_view b) {
  std::erase_if(headers, [&](const HttpHeader& h) {
    return EqualFoldAscii(h.name, a) || EqualFoldAscii(h.name, b);
  });
}

// The Content-Length header's value, or -1 when it is missing or not a length.
int64_t contentLength(const HttpResponse& resp) {
  std::string len = resp.Header("Content-Length");
  int64_t n = -1;
  if (!len.empty()) {
    auto r = std::from_chars(len.data(), len.data() + len.size(), n);
    // Leftover text ("12abc"), a parse error or a negative number all give -1.
    if (r.ec != std::errc() || r.ptr != len.data() + len.size() || n < 0) n = -1;
  }
  return n;
}

}  // namespace

Result<HttpResponse> DoFollowingRedirects(const Context& ctx, const HttpRequest& req,
                                          const RedirectPolicy& policy, const HttpSendOne& send) {
  std::string method = req.method.empty() ? "GET" : req.method;
  std::string body = req.body;
  std::vector<HttpHeader> headers = req.headers;
  std::string url = req.url;
  // `url` is captured by reference, so an error after a redirect names the new address.
  auto fail = [&](const Error& e) { return Fail(HttpRequestError(req.method, url, e)); };
  auto parsed = ParseUrl(url);
  if (!parsed) return fail(parsed.error());
  for (int requests = 0;;) {
    if (Error e = ctx.Err(); !e.IsNull()) return fail(e);
    auto t = send(ctx, HttpHop{method, url, *parsed, headers, body});
    if (!t) return fail(t.error());
    ++requests;
    HttpResponse resp;
    resp.status = (*t)->StatusCode();
    resp.headers = (*t)->TakeHeaders();
    resp.url = url;
    std::string location = resp.Header("Location");
    if (isRedirect(resp.status) && !location.empty()) {
      auto loc = ParseUrl(location);
      if (!loc) return fail(Wrap("failed to parse Location header: ", loc.error()));
      Url next = ResolveUrl(*parsed, *loc);
      next.fragment.clear();
      // Hosts are compared ignoring case; a change of port or scheme alone keeps the credentials.
      if (AsciiLower(next.Hostname()) != AsciiLower(parsed->Hostname())) {
        eraseHeaders(headers, "Authorization", "Cookie");
      }
      url = next.String();
      // The policy gets the count including the request just answered: 1 at the first redirect.
      if (auto st = policy(url, requests); !st) return fail(st.error());
      if (resp.status != 307 && resp.status != 308 && method != "GET" && method != "HEAD") {
        method = "GET";
        body.clear();
        eraseHeaders(headers, "Content-Type", "Content-Length");
      }
      parsed = std::move(next);
      continue;  // `t` goes: the redirect's body is not read
    }
    resp.content_length = contentLength(resp);
    resp.body = std::move(*t);
    return resp;
  }
}

}  // namespace base
