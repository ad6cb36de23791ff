/*
 * Helpers shared by both HTTP clients: the default redirect limit, case-insensitive header lookup,
 * a body reader with a size cap and the `Get "<url>": ` error prefix.
 */
#include "base/http.h"

#include "base/utf.h"

namespace base {

Status DefaultRedirectPolicy(const std::string&, int requests_so_far) {
  // The count includes the request just answered, so the tenth redirect is refused and at most 10
  // requests are sent.
  if (requests_so_far >= 10) return Fail("stopped after 10 redirects");
  return {};
}

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldAscii(h.name, name)) return h.value;
  }
  return "";
}

const Error& ErrBodyTooLarge() {
  static const Error e = Error::New("http: response body too large");
  return e;
}

Result<std::string> ReadAllLimited(HttpBody& body, size_t limit) {
  std::string out;
  char buf[32768];
  for (;;) {
    auto n = body.Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) return out;
    // The check comes before appending: exactly `limit` bytes succeed, one more fails without
    // being stored.
    if (out.size() + *n > limit) return Fail(ErrBodyTooLarge());
    out.append(buf, *n);
  }
}

std::string HttpErrorVerb(std::string_view method) {
  std::string v = AsciiLower(method);
  // Only the first letter is raised, so "POST" becomes "Post"; an empty method stays empty.
  if (!v.empty() && v[0] >= 'a' && v[0] <= 'z') v[0] = static_cast<char>(v[0] - 'a' + 'A');
  return v;
}

Error HttpRequestError(std::string_view method, std::string_view url, const Error& cause) {
  return Wrap(HttpErrorVerb(method) + " \"" + std::string(url) + "\": ", cause);
}

}  // namespace base
