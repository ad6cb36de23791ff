// The wizard's paint routines on the toolkit's painter: one adapter per Draw
// callback, and the callbacks the screens attach to their elements.
#pragma once

#include "cmd/lumio-setup/ui/paint_routines.h"
#include "weft/ui/node.h"

namespace lumio::setup {

using weft::ui::DrawFunc;

DrawFunc auroraBackdrop(const setupPalette& p, setupScreen screen);
DrawFunc logoGlow(const setupPalette& p);
DrawFunc primaryFace(Color top, Color mid, Color bot, bool shimmer);
DrawFunc spinnerRing(const setupPalette& p);
DrawFunc barFillPainting(const setupPalette& p, float m);
DrawFunc stepDotPainting(const setupPalette& p, bool active);
DrawFunc badgePainting(const setupPalette& p, weft::ui::Time entered, bool checkMark);

}  // namespace lumio::setup
