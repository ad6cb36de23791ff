// The wizard's pictures: ten line icons drawn in the current text colour and
// the application logo embedded in the program.
#pragma once

#include "weft/ui/image_source.h"

namespace lumio::setup {

struct setupIcons {
  const weft::ui::SVG *sun, *moon, *minus, *close, *chevronDown, *folder, *check, *alert, *trash,
      *sparkle;
};

// Parsed once, on first use (thread-safe); the pictures live for the program.
const setupIcons& icons();

// The logo as a 256 × 256 bitmap, decoded once on first use from any thread;
// null when the embedded picture does not decode (screens then leave the
// logo out).
const weft::ui::Bitmap* appLogo();

}  // namespace lumio::setup
