// Parsing pictures with the SVG engine, in a library of its own so that the
// toolkit's core does not need the engine to build.
#include "weft/internal/svg/doc.h"
#include "weft/ui/image_source.h"

namespace weft::ui {

base::Result<std::shared_ptr<SVG>> ParseSVG(std::string_view data) {
  auto doc = svg::Parse(data);
  if (!doc) return base::Fail(doc.error());
  auto shared = std::make_shared<const svg::Doc>(std::move(*doc));
  return newSVG(static_cast<float>(shared->w), static_cast<float>(shared->h), shared);
}

std::shared_ptr<SVG> MustParseSVG(std::string_view data) {
  auto s = ParseSVG(data);
  if (!s) base::Panic("ui: " + s.error().Message());
  return *s;
}

}  // namespace weft::ui
