/*
 * A table test in which each case gives an environment, a target URL and the expected "host:port",
 * or "" for going direct. The lookup lambda returns "" for variables the case does not set, which
 * ProxyFromEnvironment treats as unset. The cases cover upper-case over lower-case precedence,
 * scheme-specific variables, loopback, "*", plain, dotted and wildcard names, ports in NO_PROXY,
 * and CIDR ranges.
 */
#include "base/proxy_env.h"

#include <gtest/gtest.h>

#include <map>

namespace base {
namespace {

TEST(ProxyEnvTest, Selection) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* url;
    const char* want;
  } cases[] = {
      {{}, "https://a.example.com/", ""},
      {{{"HTTPS_PROXY", "proxy:3128"}}, "https://a.example.com/", "proxy:3128"},
      {{{"https_proxy", "http://p.corp"}}, "https://a.example.com/", "p.corp:80"},
      {{{"HTTPS_PROXY", "up:1"}, {"https_proxy", "low:2"}}, "https://x.com/", "up:1"},
      {{{"HTTP_PROXY", "hp:8080"}}, "https://a.example.com/", ""},  // scheme-specific
      {{{"HTTP_PROXY", "hp:8080"}}, "http://a.example.com/", "hp:8080"},
      {{{"HTTPS_PROXY", "p:1"}}, "https://127.0.0.2:8443/", ""},  // loopback goes direct
      {{{"HTTPS_PROXY", "p:1"}}, "https://localhost/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*"}}, "https://x.com/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "https://a.example.com/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "https://example.com/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com"}}, "https://badexample.com/", "p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", ".example.com"}}, "https://example.com/", "p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"no_proxy", "a.com, *.example.com"}},
       "https://b.example.com/",
       ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com:8443"}}, "https://example.com/", "p:1"},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "example.com:443"}}, "https://example.com/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "https://10.2.3.4/", ""},
      {{{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "https://11.2.3.4/", "p:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto get = [&](const std::string& k) {
      auto it = c.env.find(k);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(ProxyFromEnvironment(ParseUrl(c.url).value(), get), c.want);
  }
}

}  // namespace
}  // namespace base
