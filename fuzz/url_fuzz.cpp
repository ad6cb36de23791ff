// Parses arbitrary text as a URL and as a reference resolved against another,
// checking that what parses prints as text that parses and prints the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"

namespace {

// Printing what parsed gives text that parses and prints the same.
void roundTrip(const base::Url& u) {
  const std::string text = u.String();
  base::Url again;
  if (!base::ParseUrlInto(text, &again, nullptr) || again.String() != text) std::abort();
  (void)u.Hostname();
  (void)u.Port();
  (void)u.RequestUri();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string_view first = in.substr(0, nl);
  base::Url a;
  std::string err;
  if (!base::ParseUrlInto(first, &a, &err)) return 0;
  roundTrip(a);
  if (nl != std::string_view::npos) {
    base::Url ref;
    if (base::ParseUrlInto(in.substr(nl + 1), &ref, &err)) roundTrip(base::ResolveUrl(a, ref));
  }
  return 0;
}
