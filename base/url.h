// URL parsing for the HTTP client and for checking download addresses. Only
// the parts an HTTP(S) client needs are split out; nothing is unescaped.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

struct Url {
  std::string scheme;    // as written (compare ignoring case)
  std::string userinfo;  // before "@" in the authority, if any
  std::string host;      // host[:port] as written; brackets kept for IPv6
  std::string path;      // from the first "/" after the authority; may be empty
  std::string query;     // after "?", without it
  std::string fragment;  // after "#", without it
  bool has_query = false;

  // The host without port or IPv6 brackets.
  std::string Hostname() const;
  // The port as written, or empty.
  std::string Port() const;
  // Path and query as sent in a request line ("/" when the path is empty).
  std::string RequestUri() const;
  std::string String() const;
};

// Parses an absolute or relative reference. Fails on control characters, a
// malformed scheme, a bad port or an unbalanced IPv6 bracket.
Result<Url> ParseUrl(std::string_view text);
// The same without std::expected (for tools that cannot use it); `error`
// receives the message on failure.
bool ParseUrlInto(std::string_view text, Url* out, std::string* error);

// `ref` resolved against `base` (RFC 3986 section 5.2).
Url ResolveUrl(const Url& base, const Url& ref);

}  // namespace base
