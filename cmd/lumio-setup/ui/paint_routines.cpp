/*
 * Paints each animated element through the canvas interface. Each routine reads the frame time and
 * the reduce-motion setting from the canvas, takes the frame's numbers from the motion_frames
 * functions and draws with gradients, circles and clips. A frame rate is requested only on paths
 * where something moves; between sweeps the shimmer schedules a single wake instead. With reduce
 * motion no routine requests either.
 */
#include "cmd/lumio-setup/ui/paint_routines.h"

#include <array>

#include "cmd/lumio-setup/ui/motion_frames.h"

namespace lumio::setup {
namespace {

constexpr Color kTransparent{};

// The backdrop's mood colour: amber while asking to close the application,
// green when done, red on errors, else the accent.
Color moodColor(const setupPalette& p, setupScreen s) {
  switch (s) {
    case screenConfirmClose:
      return p.warning;
    case screenInstallDone:
    case screenUninstallDone:
      return p.success;
    case screenError:
      return p.danger;
    default:
      return p.accent;
  }
}

// A glow fading from c·k at the centre through c·(mid·k) to nothing.
void glow(canvas& c, Rect box, float cx, float cy, float r, Color color, float k, float mid,
          float midAt) {
  // For the dark backdrop's first glow, k = 0.17 and mid = 0.36 give alpha 0.17 at the centre,
  // 0.0612 at 48% of the radius and kTransparent at the edge.
  const std::array<gradientStop, 3> stops = {
      gradientStop{color.Alpha(k), 0}, {color.Alpha(mid * k), midAt}, {kTransparent, 1}};
  c.radialGradient(box, cx, cy, r, stops);
}

// A band fading in and out across its width: transparent, `peak`, transparent.
std::array<gradientStop, 3> band(Color peak) {
  return {gradientStop{kTransparent, 0}, {peak, 0.5f}, {kTransparent, 1}};
}

}  // namespace

void drawAuroraBackdrop(canvas& c, const setupPalette& p, setupScreen screen, Rect box) {
  // An empty or negative box draws nothing and asks for no frames.
  if (box.W <= 0 || box.H <= 0) return;
  const bool still = c.reduceMotion();
  if (!still) c.frameRate(30);
  const auroraGlows g = auroraAt(c.now(), still, box);
  // The first glow takes the screen's mood colour and the second always orbSecondary; dark
  // palettes use the stronger alphas.
  glow(c, box, g.x1, g.y1, g.r1, moodColor(p, screen), p.dark ? 0.17f : 0.11f, 0.36f, 0.48f);
  glow(c, box, g.x2, g.y2, g.r2, p.orbSecondary, p.dark ? 0.11f : 0.075f, 0.3f, 0.52f);
}

void drawLogoGlow(canvas& c, const setupPalette& p, Rect box) {
  const bool still = c.reduceMotion();
  if (!still) c.frameRate(30);
  const float b = logoGlowStrength(c.now(), still, p.dark);
  // The glow reaches 10 past each side of the logo box, centred on it, with a radius of half the
  // grown width.
  const Rect grown{box.X - 10, box.Y - 10, box.W + 20, box.H + 20};
  glow(c, grown, grown.X + grown.W / 2, grown.Y + grown.H / 2, grown.W / 2, p.accent, b, 0.25f,
       0.62f);
}

void drawPrimaryFace(canvas& c, Rect box, Color top, Color mid, Color bot, bool shimmer) {
  const std::array<gradientStop, 3> face = {gradientStop{top, 0}, {mid, 0.55f}, {bot, 1}};
  // Corner radius 12, the same radius the shimmer's clip uses below.
  c.linearGradient(box, 12, 125, true, face);
  // Without shimmer, or with reduce motion, only the face is drawn and no frame or wake is
  // requested.
  if (!shimmer || c.reduceMotion()) return;
  const shimmerBand s = shimmerAt(c.now(), box);
  if (!s.sweeping) {
    // Between sweeps no frame rate is set; one wake after s.wake brings painting back for the next
    // sweep, e.g. 3600 ms when 1000 ms into the period.
    c.after(s.wake);
    return;
  }
  // The band starts and ends outside the button, so the clip to the face's rounded rectangle shows
  // it only over the face.
  c.clip(box, 12, [&] {
    c.linearGradient(Rect{s.x, box.Y, s.w, box.H}, 0, 108, false, band(kWhite.Alpha(0.24f)));
  });
  // 60 frames a second only while the band sweeps.
  c.frameRate(60);
}

void drawSpinnerRing(canvas& c, const setupPalette& p, Rect box) {
  const bool still = c.reduceMotion();
  if (!still) c.frameRate(60);
  // The grey ring and the conic sweep share this centre and a radius inset 2.5 from the box edge.
  const float cx = box.X + box.W / 2, cy = box.Y + box.H / 2, r = box.W / 2 - 2.5f;
  c.circle(cx, cy, r, 2.2f, p.border);
  const std::array<gradientStop, 5> sweep = {gradientStop{kTransparent, 0},
                                             {p.accent.Alpha(0.18f), 0.42f},
                                             {p.accentLight, 0.88f},
                                             {kWhite.Alpha(0.95f), 0.97f},
                                             {kTransparent, 1}};
  // The stops rise from transparent through faint accent to near-white at 0.97 and drop to
  // transparent at 1, and spinnerAngle rotates them.
  c.conicRing(cx, cy, r, 2.6f, spinnerAngle(c.now(), still), sweep);
}

void drawBarFill(canvas& c, const setupPalette& p, Rect track, float m) {
  const barFill f = barFillAt(m, track, c.now(), c.reduceMotion());
  if (!f.visible) return;
  const Rect filled{track.X, track.Y, f.w, track.H};
  // Half the track height rounds both ends of the fill and of the band's clip.
  const float r = track.H / 2;
  const std::array<gradientStop, 3> fill = {
      gradientStop{p.accentDeep, 0}, {p.accent, 0.65f}, {p.accentLight, 1}};
  c.linearGradient(filled, r, 90, true, fill);
  // barFillAt sets no band with reduce motion, so only the still fill is drawn and no frames are
  // requested.
  if (!f.band) return;
  c.frameRate(60);
  c.clip(filled, r, [&] {
    c.linearGradient(Rect{f.bandX, track.Y, f.bandW, track.H}, 0, 90, false,
                     band(kWhite.Alpha(0.42f)));
  });
  // Drawn after the clip ends, over the band, with a corner radius of half its height so it is
  // round.
  c.fill(f.head, f.head.H / 2, kWhite.Alpha(0.7f));
}

void drawStepDot(canvas& c, const setupPalette& p, Rect box, bool active) {
  const float cx = box.X + box.W / 2, cy = box.Y + box.H / 2;
  if (active && !c.reduceMotion()) {
    c.frameRate(30);
    // Reduce motion is already excluded above, so false is passed; the ring grows from radius 2.6
    // to 5.6 while its alpha fades from 0.65 to 0 every 1.2 s.
    const float e = stepRingPhase(c.now(), false);
    c.circle(cx, cy, 2.6f + 3 * e, 1.2f, p.accent.Alpha(0.65f * (1 - e)));
  }
  // The solid dot is drawn for every chip, after the pulse ring, so it sits on top.
  c.circle(cx, cy, 2.8f, 0, active ? p.accent : p.faint);
}

void drawBadge(canvas& c, const setupPalette& p, Rect box, weft::ui::Time entered, bool checkMark) {
  const badgeFrame f = badgeAt(c.now(), entered, c.reduceMotion(), box);
  // Frames only during the first 1.35 s; after that the badge is a still picture.
  if (f.animating) c.frameRate(60);
  const float cx = box.X + box.W / 2, cy = box.Y + box.H / 2;
  if (f.ring) c.circle(cx, cy, f.ringRadius, f.ringWidth, p.success.Alpha(f.ringAlpha));
  if (f.confetti) {
    const std::array<Color, 5> colors = {p.accent, p.success, weft::ui::Hex("#60a5fa"),
                                         weft::ui::Hex("#fbbf24"), weft::ui::Hex("#fb7299")};
    // Ten dots cycle through the five colours, so each colour is used twice.
    for (int i = 0; i < 10; ++i)
      c.circle(f.dots[2 * i], f.dots[2 * i + 1], f.dotRadius, 0, colors[i % 5].Alpha(f.dotAlpha));
  }
  // discScale rises past 1 early on, so the disc and its corner radius 15 grow and shrink
  // together.
  const float w = box.W * f.discScale, h = box.H * f.discScale;
  const Rect disc{cx - w / 2, cy - h / 2, w, h};
  c.fill(disc, 15 * f.discScale, p.successSoft);
  c.stroke(disc, 15 * f.discScale, 1.1f, p.success.Alpha(0.26f));
  // A check of 0.01 or less is not drawn; otherwise polyline gets f.check as the drawn fraction of
  // the three-point path.
  if (checkMark && f.check > 0.01f) {
    const std::array<float, 6> check = {cx - 9.5f, cy + 0.5f,  cx - 2.5f,
                                        cy + 7.5f, cx + 10.5f, cy - 6.5f};
    c.polyline(check, 3, f.check, p.success);
  }
}

}  // namespace lumio::setup
