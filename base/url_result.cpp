/*
 * Adapts ParseUrlInto to Result, passing its error message into Fail.
 */
#include "base/url.h"

namespace base {

Result<Url> ParseUrl(std::string_view text) {
  Url u;
  std::string error;
  if (!ParseUrlInto(text, &u, &error)) return Fail(std::move(error));
  return u;
}

}  // namespace base
