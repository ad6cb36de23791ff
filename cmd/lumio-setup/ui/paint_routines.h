// The wizard's custom paintings: each draws one element's picture for the
// frame being painted. They only repaint (the element tree is not rebuilt)
// and ask for frames only while they move: 60 a second for the progress
// ring, the shimmer's sweep, the bar's band and the badge's first 1.35 s, 30
// for the backdrop, the logo glow and the step dot's pulse; with reduce
// motion, none.
#pragma once

#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/canvas.h"
#include "cmd/lumio-setup/ui/palette.h"

namespace lumio::setup {

// Two soft glows drifting over the window in the screen's mood colour.
void drawAuroraBackdrop(canvas& c, const setupPalette& p, setupScreen screen, Rect box);
// The pulsing accent glow behind the hero logo.
void drawLogoGlow(canvas& c, const setupPalette& p, Rect box);
// The primary button's gradient face and, with `shimmer`, its highlight.
void drawPrimaryFace(canvas& c, Rect box, Color top, Color mid, Color bot, bool shimmer);
// The progress screen's spinning ring around the logo.
void drawSpinnerRing(canvas& c, const setupPalette& p, Rect box);
// The progress bar's fill for the displayed fraction m.
void drawBarFill(canvas& c, const setupPalette& p, Rect track, float m);
// A step chip's dot; the active one pulses.
void drawStepDot(canvas& c, const setupPalette& p, Rect box, bool active);
// The done screens' celebration badge.
void drawBadge(canvas& c, const setupPalette& p, Rect box, weft::ui::Time entered, bool checkMark);

}  // namespace lumio::setup
