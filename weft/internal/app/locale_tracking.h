// The application's locale: resolved when the application starts and again
// whenever the system's language or regional settings change, published to
// the catalogs, and turned into the texts of the platform's own dialogs.
#pragma once

#include "weft/internal/app/conn.h"

namespace weft {

// Resolves and publishes the locale; main thread.
void trackLocale();

// What windows hand their contents.
std::string contentLocale();
RegionInfo contentRegion();
bool contentRightToLeft();

}  // namespace weft
