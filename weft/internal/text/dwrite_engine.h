// The DirectWrite text engine (Windows only).
#pragma once

#include <memory>

#include "weft/internal/text/engine.h"

namespace weft::text {

// A DirectWrite engine. When DirectWrite cannot start (no factory or no
// system font collection) the reason is logged once and the engine makes no
// fonts, so layouts come back empty and nothing is drawn.
std::unique_ptr<engine> NewDirectWriteEngine();

}  // namespace weft::text
