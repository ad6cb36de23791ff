// The text engine of the platform the program runs on: DirectWrite on
// Windows, the stub engine elsewhere.
#pragma once

#include <memory>

#include "weft/internal/text/engine.h"

namespace weft::text {

std::unique_ptr<engine> NewPlatformEngine();

}  // namespace weft::text
