// Animation requests as view code states them: the value a number or colour
// should have now, or how an element's box and colours should move when they
// change. The runtime records each request on its node; the animation layer
// turns them into moving values (until it is attached, values jump).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "weft/ui/color.h"
#include "weft/ui/time.h"

namespace weft::ui {

using Ease = std::function<float(float)>;

// 1 − (1 − t)³, the default curve.
float EaseOut(float t);

struct SpringOptions {
  ui::Duration Duration = 0;  // with Bounce; 0 means 500 ms
  float Bounce = 0;           // −1 < Bounce < 1
  float Stiffness = 0, Damping = 0;
  float Mass = 0;       // 0 means 1
  float Precision = 0;  // rest threshold; 0 means 0.001
  float Velocity = 0;   // initial velocity
};

// An eased curve (Duration > 0), a spring (Duration 0, the zero value) or a
// jump (Duration < 0, only through element transitions).
struct Animation {
  ui::Duration Duration = 0;
  ui::Ease Ease;  // none means EaseOut
  SpringOptions Spring;
  ui::Duration Delay = 0;
  bool Oklab = false;      // colours mix in Oklab
  bool NonMotion = false;  // runs even when reduced motion is asked for
};

// How an element looks just before it enters or just after it exits,
// relative to its laid-out state.
struct Motion {
  float X = 0, Y = 0;
  float XPercent = 0, YPercent = 0;
  float Opacity = 0;  // the value itself: 0 is fully transparent
  bool Collapse = false;
  float Scale = 0;  // 0 means unchanged
  float Rotate = 0;
  float Blur = 0;
  bool Flip = false;
};

struct ElementTransition {
  ui::Duration Duration = 0;  // 0 means 200 ms; negative: no animation
  ui::Ease Ease;
  std::optional<ui::Animation> Animation;  // replaces Duration and Ease
  ui::Duration ExitDuration = 0;
  ui::Ease ExitEase;
  ui::Duration ExitDelay = 0;
  // Aspects that animate; none set means all of them.
  bool Position = false, Size = false, Width = false, Height = false, Colors = false,
       Shadows = false;
  std::optional<Motion> Enter, Exit;
  bool AfterExits = false;
  // Shared elements: an element appearing with the key of one that stopped
  // being built in the same frame moves from what that one showed. Fly lifts
  // it above everything while it travels; ScaleContent scales its laid-out
  // content to the shown size instead of laying it out at that size.
  std::string Match;
  bool Fly = false, ScaleContent = false;
};

// Spring constants derived from the options; invalid options are
// programming errors and panic.
struct springPhysics {
  float m = 1, k = 170, c = 26, eps = 0.001f;
};
springPhysics physicsOf(const SpringOptions& s);
// Panics for a negative duration or delay and for invalid spring options.
void validateAnimation(const Animation& a);

// One AnimateTo or AnimateColor call of a build pass.
struct animRequest {
  uint64_t key = 0;  // the key's hash, local to the element
  bool color = false;
  float target = 0;
  Color colorTarget;
  Animation anim;
};

}  // namespace weft::ui
