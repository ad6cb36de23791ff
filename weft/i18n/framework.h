// The framework's own catalog: namespace "weft", English source, Simplified
// Chinese translation. Applications override any of its texts with
// "weft.<key>" in their own catalogs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "weft/i18n/catalog.h"

namespace weft::i18n {

std::shared_ptr<Catalog> Framework();

// A framework text in the current application locale.
std::string Text(std::string_view key, const Args& args = {});

}  // namespace weft::i18n
