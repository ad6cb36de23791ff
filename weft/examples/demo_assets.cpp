/*
 * Finds an embedded demo asset by exact name with a linear scan, and panics when the name is
 * missing.
 */
#include "weft/examples/demo_assets.h"

#include <string>

#include "base/error.h"

namespace weft::examples {

std::string_view DemoAsset(std::string_view name) {
  for (const auto& f : DemoAssets()) {
    if (f.name == name) return f.data;
  }
  base::Panic("weft demo: no asset " + std::string(name));
}

}  // namespace weft::examples
