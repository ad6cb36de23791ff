/*
 * Table-driven tests of ParseUrl, ResolveUrl and Url::String. Each case parses text and checks the
 * split-out fields through Hostname, Port and RequestUri. Resolution is checked by printing the
 * result with String, and String is checked by parsing its output again.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Each case gives the expected scheme, hostname, port and request URI. Text without a scheme is
// kept whole as a relative path, so "example.com" comes back unchanged with no leading "/". A bare
// "?" keeps has_query, so "/x?" is printed with its "?".
TEST(UrlTest, Parse) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* hostname;
    const char* port;
    const char* request_uri;
  } cases[] = {
      {"https://go.example.com/fwlink/p/?LinkId=2124703", "https", "go.example.com", "",
       "/fwlink/p/?LinkId=2124703"},
      {"HTTPS://User@Host.Example:8443", "HTTPS", "Host.Example", "8443", "/"},
      {"http://[::1]:80/a#frag", "http", "::1", "80", "/a"},
      {"http://127.0.0.1:5/x?", "http", "127.0.0.1", "5", "/x?"},
      {"/relative/path?q=1", "", "", "", "/relative/path?q=1"},
      {"example.com", "", "", "", "example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = ParseUrl(c.text);
    ASSERT_TRUE(u) << u.error().Message();
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->Hostname(), c.hostname);
    EXPECT_EQ(u->Port(), c.port);
    EXPECT_EQ(u->RequestUri(), c.request_uri);
  }
}

// Covers a space in the host, a port with a non-digit, an unclosed IPv6 bracket, text before the
// first colon that cannot be a scheme, and a newline inside the path.
TEST(UrlTest, ParseErrors) {
  for (const char* text : {"http://a b.com/", "http://host:80x/", "http://[::1/", "::nope",
                           "1.2.3.4:80/x", "http://host/\npath"}) {
    EXPECT_FALSE(ParseUrl(text)) << text;
  }
}

// Every case resolves against the same base, so the expected strings show how each relative form
// replaces the base's path, query or authority.
TEST(UrlTest, Resolve) {
  // RFC 3986 section 5.4 examples against http://a/b/c/d;p?q.
  auto base = ParseUrl("http://a/b/c/d;p?q").value();
  struct Case {
    const char* ref;
    const char* want;
  } cases[] = {
      {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},    {"/g", "http://a/g"},
      {"//g", "http://g"},          {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},  {"", "http://a/b/c/d;p?q"},
      {"../g", "http://a/b/g"},     {"../..", "http://a/"},
      {"../../../g", "http://a/g"}, {"https://other:8/x", "https://other:8/x"},
  };
  for (const auto& c : cases) {
    // Each reference is parsed first, so a parse failure makes value() throw and the case fails.
    EXPECT_EQ(ResolveUrl(base, ParseUrl(c.ref).value()).String(), c.want) << c.ref;
  }
  // A base with an authority and no path resolves below "/".
  EXPECT_EQ(ResolveUrl(ParseUrl("https://h:1").value(), ParseUrl("a?b").value()).String(),
            "https://h:1/a?b");
}

// String output must parse back to the same text and the same path. Cases with an empty authority,
// or with a path that starts with "//", check that printing keeps the path from being read as an
// authority.
TEST(UrlTest, PrintsTextThatParsesTheSame) {
  for (const char* text : {"https://u@h:8/p?q#f", "/a:b", "https:///x", "http:////x", "x?"}) {
    auto u = ParseUrl(text).value();
    auto again = ParseUrl(u.String());
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(again->String(), u.String()) << text;
    EXPECT_EQ(again->path, u.path) << text;
  }
  // A relative path whose first segment holds a colon is written so it
  // cannot read as a scheme.
  Url rel;
  rel.path = "a:b/c";
  EXPECT_EQ(rel.String(), "./a:b/c");
}

}  // namespace
}  // namespace base
