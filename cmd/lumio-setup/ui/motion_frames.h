// What the wizard's animated paint routines show at a given frame time: the
// progress ring's angle, the button shimmer's band, the bar fill with its
// moving band, the celebration badge's burst, confetti, disc and check, the
// backdrop's drifting glows and the logo's pulse. Pure functions of the frame
// time (periodic effects use it modulo their period, so every element of a
// frame sees the same phase), kept apart from painting so they are checked
// without a painter. Reduce motion freezes each at the value stated here.
#pragma once

#include <array>

#include "weft/ui/node.h"
#include "weft/ui/time.h"

namespace lumio::setup {

using weft::ui::Rect;
using weft::ui::Time;

// 1 − (1 − x)³ for x in 0–1; 0 at or below 0, 1 from 1 on.
float easeOutCubic(float x);

// The spinner ring's rotation in degrees: one turn every 1.8 s.
float spinnerAngle(Time now, bool reduceMotion);

// The primary button's highlight: it sweeps once every 4.6 s for 0.95 s.
struct shimmerBand {
  bool sweeping = false;
  float x = 0, w = 0;           // the band's left edge and width
  weft::ui::Duration wake = 0;  // not sweeping: when the next sweep starts
};
shimmerBand shimmerAt(Time now, Rect button);

// The progress bar's fill for the displayed fraction m.
struct barFill {
  bool visible = false;
  float w = 0;  // at least the track's height
  bool band = false;
  float bandX = 0, bandW = 0;  // the moving highlight (not with reduce motion)
  Rect head;                   // the round head dot (not with reduce motion)
};
barFill barFillAt(float m, Rect track, Time now, bool reduceMotion);

// The celebration badge 0–1.35 s after its screen was entered.
struct badgeFrame {
  float b = 0;  // seconds since entered, 1.35 for the final picture
  bool animating = false;
  bool ring = false;
  float ringRadius = 0, ringWidth = 0, ringAlpha = 0;
  bool confetti = false;
  float dotRadius = 0, dotAlpha = 0;
  std::array<float, 20> dots{};  // ten centres, x then y
  float discScale = 1;
  float check = 1;  // how much of the check mark is drawn
};
badgeFrame badgeAt(Time now, Time entered, bool reduceMotion, Rect box);

// The backdrop's two glows: centres in window coordinates and radii.
struct auroraGlows {
  float x1 = 0, y1 = 0, r1 = 0;
  float x2 = 0, y2 = 0, r2 = 0;
};
auroraGlows auroraAt(Time now, bool reduceMotion, Rect box);

// The logo glow's strength (alpha factor of its accent) in a palette.
float logoGlowStrength(Time now, bool reduceMotion, bool dark);

// The active step dot's ring: 0 → 1 every 1.2 s (0 with reduce motion).
float stepRingPhase(Time now, bool reduceMotion);

}  // namespace lumio::setup
