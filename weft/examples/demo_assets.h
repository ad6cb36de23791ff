// The demo's pictures, compiled into the program (see CMakeLists.txt).
#pragma once

#include <span>
#include <string_view>

#include "weft/i18n/file_system.h"

namespace weft::examples {

// Generated: the files of examples/assets, named by file name.
std::span<const weft::i18n::EmbeddedFile> DemoAssets();

// The named asset's bytes; a missing one stops the program.
std::string_view DemoAsset(std::string_view name);

}  // namespace weft::examples
