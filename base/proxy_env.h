// Proxy selection from the environment, the convention command-line tools
// share: HTTPS_PROXY for https addresses, HTTP_PROXY for http ones (upper
// case first, then lower case), and NO_PROXY listing hosts that go direct.
// Loopback hosts never use a proxy.
#pragma once

#include <functional>
#include <string>

#include "base/url.h"

namespace base {

using EnvLookup = std::function<std::string(const std::string&)>;

// The proxy as "host:port" (port 80 when the variable names none), or empty
// when the request goes direct or the variable cannot be parsed.
std::string ProxyFromEnvironment(const Url& target, const EnvLookup& getenv);

}  // namespace base
