// The value types the platform interfaces share with the framework's public
// surface (defined in weft/types.h), under their platform names.
#pragma once

#include "weft/types.h"

namespace weft::platform {

using weft::FontRendering;
using weft::PointerKind;
using weft::Preferences;
using weft::Rgba;
using weft::TitleBar;

}  // namespace weft::platform
