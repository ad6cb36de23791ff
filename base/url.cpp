// Kept free of std::expected so the fuzz build (clang with libstdc++ 12)
// can compile it; ParseUrl lives in url_result.cpp.
#include "base/url.h"

#include <vector>

namespace base {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Always returns false so callers can return its result directly. The message quotes the whole
// input.
bool parseError(std::string* error, std::string_view text, std::string_view why) {
  if (error != nullptr) *error = "parse \"" + std::string(text) + "\": " + std::string(why);
  return false;
}

// Removes "." and ".." segments (RFC 3986 section 5.2.4).
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  const bool absolute = !path.empty() && path.front() == '/';
  size_t i = absolute ? 1 : 0;
  bool trailing = false;
  // Running to i == path.size() yields a final empty segment after a trailing slash, which keeps
  // that slash. For example, "/a/b/../c/./" gives the segments a, c and "", so the result is
  // "/a/c/".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    trailing = false;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      // ".." at the top is dropped, so "/.." becomes "/".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) r += '/';
    r += out[k];
  }
  // A path ending in "." or ".." keeps a trailing slash: "/a/b/.." becomes "/a/", and "a/."
  // becomes "a/".
  if (trailing && !r.empty() && r.back() != '/') r += '/';
  return r;
}

}  // namespace

std::string Url::Hostname() const {
  std::string_view h = host;
  // A bracketed host returns what is inside the brackets, so "[::1]:80" gives "::1". Otherwise
  // everything after the last colon is cut off: "example.com:8080" gives "example.com".
  if (!h.empty() && h.front() == '[') {
    size_t end = h.find(']');
    return std::string(h.substr(1, end == std::string_view::npos ? h.npos : end - 1));
  }
  size_t colon = h.rfind(':');
  return std::string(colon == std::string_view::npos ? h : h.substr(0, colon));
}

std::string Url::Port() const {
  std::string_view h = host;
  size_t start = 0;
  // The colon search starts at ']', so colons inside an IPv6 address are not taken for a port:
  // "[::1]:443" gives "443". An unclosed bracket gives "".
  if (!h.empty() && h.front() == '[') start = h.find(']');
  if (start == std::string_view::npos) return "";
  size_t colon = h.find(':', start);
  return colon == std::string_view::npos ? "" : std::string(h.substr(colon + 1));
}

std::string Url::RequestUri() const {
  // An empty path becomes "/". With has_query set, "?" is written even when the query is empty.
  std::string r = path.empty() ? "/" : path;
  if (has_query) r += "?" + query;
  return r;
}

std::string Url::String() const {
  std::string r;
  if (!scheme.empty()) r += scheme + ":";
  // An authority is written when the path starts with "//", even with no host. Otherwise reparsing
  // would read that path's first segment as a host.
  const bool authority = !host.empty() || !userinfo.empty() || path.starts_with("//");
  if (authority) {
    r += "//";
    if (!userinfo.empty()) r += userinfo + "@";
    r += host;
    // A path after an authority must start with "/".
    if (!path.empty() && path.front() != '/') r += "/";
  } else if (scheme.empty() && path.find(':') < path.find('/')) {
    // A colon in a relative path's first segment would read as a scheme.
    r += "./";
  }
  r += path;
  if (has_query) r += "?" + query;
  if (!fragment.empty()) r += "#" + fragment;
  return r;
}

bool ParseUrlInto(std::string_view text, Url* out, std::string* error) {
  // Any control byte, including tab and newline, and DEL are rejected before parsing starts.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return parseError(error, text, "net/url: invalid control character in URL");
    }
  }
  Url u;
  std::string_view rest = text;
  // The fragment is split off first at the first '#', so '?' inside a fragment stays in the
  // fragment.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Scheme: letters first, then letters, digits, "+", "-", "."; a ":" met
  // before any "/" that does not end a valid scheme is an error.
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      // A digit, '+', '-' or '.' in first position means no scheme; the text is a relative
      // reference.
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return parseError(error, text, "missing protocol scheme");
      u.scheme = std::string(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  // has_query tells "x?" (empty query) apart from "x" (no query).
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    u.has_query = true;
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    // The authority ends at the first '/'. Userinfo is split at the last '@', so "//a@b@h" gives
    // userinfo "a@b" and host "h".
    size_t slash = rest.find('/');
    std::string_view auth = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (size_t at = auth.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(auth.substr(0, at));
      auth = auth.substr(at + 1);
    }
    std::string_view port;
    if (!auth.empty() && auth.front() == '[') {
      size_t close = auth.find(']');
      if (close == std::string_view::npos) {
        return parseError(error, text, "missing ']' in host");
      }
      std::string_view after = auth.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') {
          return parseError(error, text, "invalid port \"" + std::string(after) + "\" after host");
        }
        port = after.substr(1);
      }
    } else if (size_t colon = auth.rfind(':'); colon != std::string_view::npos) {
      port = auth.substr(colon + 1);
    }
    for (char c : port) {
      if (!isDigit(c)) {
        return parseError(error, text, "invalid port \":" + std::string(port) + "\" after host");
      }
    }
    for (char c : auth) {
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
          c == '\\' || c == '^' || c == '`') {
        return parseError(error, text,
                          "invalid character \"" + std::string(1, c) + "\" in host name");
      }
    }
    u.host = std::string(auth);
  } else if (u.scheme.empty()) {
    // A relative reference whose first segment holds a colon would read as a scheme.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) {
      return parseError(error, text, "first path segment in URL cannot contain colon");
    }
  }
  u.path = std::string(rest);
  *out = std::move(u);
  return true;
}

// A ref with a scheme is taken whole, with dot segments removed. A ref with a host keeps only the
// base's scheme. Otherwise the base authority is kept and the path is resolved against the base
// path. The fragment always comes from ref.
Url ResolveUrl(const Url& base, const Url& ref) {
  Url t;
  if (!ref.scheme.empty()) {
    t = ref;
    t.path = removeDotSegments(ref.path);
    return t;
  }
  t.scheme = base.scheme;
  t.fragment = ref.fragment;
  if (!ref.host.empty()) {
    t.userinfo = ref.userinfo;
    t.host = ref.host;
    t.path = removeDotSegments(ref.path);
    t.query = ref.query;
    t.has_query = ref.has_query;
    return t;
  }
  t.userinfo = base.userinfo;
  t.host = base.host;
  // An empty ref path keeps the base path. A query-only ref such as "?q" replaces the query; a
  // fragment-only ref also keeps the base query.
  if (ref.path.empty()) {
    t.path = base.path;
    t.query = ref.has_query ? ref.query : base.query;
    t.has_query = ref.has_query || base.has_query;
    return t;
  }
  if (ref.path.front() == '/') {
    t.path = removeDotSegments(ref.path);
  } else {
    std::string merged;
    // A base with an authority and an empty path resolves "a" to "/a". Otherwise the base's last
    // segment is replaced: base "/x/y" with ref "z" gives "/x/z", and a base path without any
    // slash contributes nothing.
    if ((!base.host.empty() || !base.userinfo.empty()) && base.path.empty()) {
      merged = "/" + ref.path;
    } else {
      size_t slash = base.path.rfind('/');
      merged = (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + ref.path;
    }
    t.path = removeDotSegments(merged);
  }
  t.query = ref.query;
  t.has_query = ref.has_query;
  return t;
}

}  // namespace base
