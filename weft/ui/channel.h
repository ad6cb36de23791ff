// One animated scalar: an eased curve over a duration or a damped spring,
// advanced to frame times and retargeted while it moves. Pure arithmetic on
// the UI thread; no allocation after construction.
#pragma once

#include <cstdint>

#include "weft/ui/animation.h"
#include "weft/ui/time.h"

namespace weft::ui {

struct channel {
  float value = 0;
  float velocity = 0;  // units per second
  float target = 0;
  bool moving = false;
  bool spring = false;
  bool pending = false;  // a delayed retarget waits for pendingAt
  Time at = 0;           // the time the channel was last advanced to
  // Curves.
  float from = 0;
  Time start = 0;
  Duration duration = 0;
  Ease ease;  // none means EaseOut
  // Springs (seconds): mass, stiffness, damping, rest threshold.
  float m = 1, k = 170, c = 26, eps = 0.001f;
  SpringOptions options;  // what the constants were made from
  bool sprung = false;    // the constants are set
  // The delayed retarget.
  float pendingTo = 0;
  Time pendingAt = 0;
  Animation pendingAnim;

  // A channel at rest at v, last advanced at t.
  static channel at_rest(float v, Time t);

  // Advances to time t: a pending retarget whose time has come is applied
  // first, then the curve or spring steps. Times at or before the last one
  // change nothing.
  void advance(Time t);
  // Moves toward `to` with `a` from the current value, starting at `now`
  // (the channel is advanced to now first). A curve restarts with its full
  // duration; a spring keeps its value and velocity (Spring.Velocity, when
  // not 0, replaces the velocity). A negative duration jumps.
  void retarget(float to, const Animation& a, Time now);
  // Records a retarget to run at `when` (a delayed change).
  void retargetAt(float to, const Animation& a, Time when);
  // Retargets now, or at now + the animation's delay when it has one.
  void aim(float to, const Animation& a, Time now);
  // Takes a spring's new constants without changing its motion (nothing to
  // do when its options are the ones it has).
  void respring(const Animation& a);
  // Shows `to` at once and stops.
  void jump(float to);
  // Moving or waiting for a delayed retarget.
  bool active() const { return moving || pending; }
  // The target it is heading for, or will head for once a pending retarget
  // starts.
  float goal() const { return pending ? pendingTo : target; }

 private:
  void step(Time t);
};

// The exact motion of a damped oscillator over dt seconds: offset x and
// velocity v from the rest position, with ω = √(k/m) and γ = c/(2m).
void springStep(double k, double c, double m, double dt, double& x, double& v);

}  // namespace weft::ui
