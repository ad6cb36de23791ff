/*
 * Both entry points parse into a fresh Doc through ParseDoc, the flag choosing basic mode, and
 * return any error as a failed result.
 */
#include "weft/internal/svg/doc.h"

#include "weft/internal/svg/compile.h"

namespace weft::svg {

base::Result<Doc> Parse(std::string_view src) {
  Doc doc;
  if (base::Error err = ParseDoc(src, false, &doc); !err.IsNull()) return base::Fail(err);
  return doc;
}

base::Result<Doc> ParseBasic(std::string_view src) {
  Doc doc;
  if (base::Error err = ParseDoc(src, true, &doc); !err.IsNull()) return base::Fail(err);
  return doc;
}

}  // namespace weft::svg
