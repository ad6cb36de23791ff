/*
 * Checks an address before it goes to the platform's default handler, then opens it on a detached
 * thread. The outcome is posted back to the main loop for the optional callback.
 */
#include "weft/open_url.h"

#include <thread>

#include "base/quote.h"
#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/main_loop.h"

namespace weft {
namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

base::Status checkOpenableURL(std::string_view url) {
  bool web = startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
  bool mail = startsWithNoCase(url, "mailto:");
  bool plain = true;
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) plain = false;
  }
  // A web address needs a host; "https://" alone names nothing.
  if (web && url.find("://") + 3 == url.size()) web = false;
  if ((web || mail) && plain) return {};
  return base::Fail("weft: not opening " + base::Quote(url) +
                    ": only http, https and mailto addresses are opened");
}

void openURL(std::string url, std::function<void(base::Error)> done) {
  platform::Backend* backend = &appInternals::backend();
  std::thread([backend, url = std::move(url), done = std::move(done)] {
    base::Error err;
    auto st = checkOpenableURL(url);
    // The backend is asked only when the check passed, and either failure ends up in err.
    if (st) st = backend->OpenURL(url);
    if (!st) err = st.error();
    if (done) mainLoop.post([done, err] { done(err); });
  }).detach();
}

}  // namespace weft
