/*
 * Picks the proxy for a URL from environment lookups. The scheme selects the variable, and
 * loopback hosts or a NO_PROXY match return empty. Otherwise the proxy value is parsed as a URL
 * and reduced to "host:port". Hosts, NO_PROXY entries and the scheme are compared lower-cased, and
 * matches checks one comma-separated entry against the target's host and port.
 */
#include "base/proxy_env.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "base/utf.h"

namespace base {
namespace {

// An empty upper-case value counts as unset, so the lower-case one is tried next; the result is
// trimmed of spaces.
std::string lookupAny(const EnvLookup& getenv, const char* upper, const char* lower) {
  std::string v = getenv(upper);
  if (v.empty()) v = getenv(lower);
  return std::string(TrimSpace(v));
}

// An IPv4 address as 32 bits.
std::optional<uint32_t> parseIPv4(std::string_view s) {
  uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned part = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), part);
    if (r.ec != std::errc() || part > 255 || r.ptr == s.data()) return std::nullopt;
    ip = ip << 8 | part;
    s.remove_prefix(static_cast<size_t>(r.ptr - s.data()));
    if (i < 3) {
      if (s.empty() || s.front() != '.') return std::nullopt;
      s.remove_prefix(1);
    }
  }
  if (!s.empty()) return std::nullopt;
  return ip;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  auto ip = parseIPv4(host);
  // Any 127.x.x.x address counts as loopback, since only the top byte is compared with 127.
  return ip && (*ip >> 24) == 127;
}

// Whether one NO_PROXY entry covers the host (and port).
bool matches(std::string_view entry, const std::string& host, const std::string& port) {
  if (entry == "*") return true;
  if (size_t slash = entry.find('/'); slash != std::string_view::npos) {
    auto net = parseIPv4(entry.substr(0, slash));
    auto ip = parseIPv4(host);
    unsigned bits = 0;
    auto r = std::from_chars(entry.data() + slash + 1, entry.data() + entry.size(), bits);
    if (!net || !ip || r.ec != std::errc() || bits > 32) return false;
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (*net & mask) == (*ip & mask);
  }
  std::string_view name = entry;
  std::string_view want_port;
  // A port is split off only when the entry has exactly one colon, so an IPv6 literal stays whole.
  if (size_t colon = entry.rfind(':');
      colon != std::string_view::npos && entry.find(':') == colon) {
    name = entry.substr(0, colon);
    want_port = entry.substr(colon + 1);
  }
  if (!want_port.empty() && want_port != port) return false;
  // "*.example.com" becomes ".example.com", which matches only hosts longer than itself, so
  // example.com itself is not covered. A plain name matches itself or a subdomain at a dot
  // boundary, but not "badexample.com".
  if (name.starts_with("*.")) name.remove_prefix(1);
  if (name.starts_with(".")) return host.size() > name.size() && host.ends_with(name);
  return host == name || (host.size() > name.size() && host.ends_with(name) &&
                          host[host.size() - name.size() - 1] == '.');
}

}  // namespace

std::string ProxyFromEnvironment(const Url& target, const EnvLookup& getenv) {
  const std::string scheme = AsciiLower(target.scheme);
  std::string proxy;
  if (scheme == "https") {
    proxy = lookupAny(getenv, "HTTPS_PROXY", "https_proxy");
  } else if (scheme == "http") {
    proxy = lookupAny(getenv, "HTTP_PROXY", "http_proxy");
  }
  if (proxy.empty()) return "";
  const std::string host = AsciiLower(target.Hostname());
  if (isLoopback(host)) return "";
  std::string port = target.Port();
  // This default port is what NO_PROXY entries that name a port are compared against.
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  const std::string no_proxy = AsciiLower(lookupAny(getenv, "NO_PROXY", "no_proxy"));
  // The loop runs up to and including size so the entry after the last comma is examined; empty
  // entries, as in "a,,b", are skipped.
  for (size_t i = 0; i <= no_proxy.size();) {
    size_t comma = no_proxy.find(',', i);
    if (comma == std::string::npos) comma = no_proxy.size();
    std::string_view entry = TrimSpace(std::string_view(no_proxy).substr(i, comma - i));
    if (!entry.empty() && matches(entry, host, port)) return "";
    i = comma + 1;
  }
  // A bare "host:port" is read as an http proxy.
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  auto u = ParseUrl(proxy);
  if (!u || u->Hostname().empty()) return "";
  std::string p = u->Port();
  // The proxy's port defaults to 80 whatever scheme the proxy names.
  if (p.empty()) p = "80";
  std::string h = u->Hostname();
  // A host containing ':' is an IPv6 literal, and it is bracketed so the port separator stays
  // unambiguous.
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + p;
}

}  // namespace base
