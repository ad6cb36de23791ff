// Keyed animated numbers and colours of one element (AnimateTo and
// AnimateColor): their channels live in the element's state and die with it,
// so an element that is not built for a frame starts again from its target.
// Everything here runs on the window's UI thread, inside build passes.
#pragma once

#include <cstdint>
#include <vector>

#include "weft/ui/channel.h"
#include "weft/ui/color.h"

namespace weft::ui {

struct state;
struct animRequest;

struct keyedChannel {
  uint64_t key = 0;
  channel ch;
};

// One animated colour: the colour shown when the target last changed, the
// target, the colour shown now and the progress between them (0 to 1).
struct colorMotion {
  uint64_t key = 0;
  Color from, to, shown;
  channel progress;
};

// What a state keeps of its element's animated values.
struct valueAnimations {
  std::vector<keyedChannel> values;
  std::vector<colorMotion> colors;
  // Forgets every value, keeping the lists' capacity.
  void clear() {
    values.clear();
    colors.clear();
  }
};

// The value to show in this pass for an AnimateTo request on `st` (the
// request is validated by the caller). The first request of a key shows its
// target; later ones advance toward changed targets, and mark the runtime
// animating while anything moves or waits for its delay.
float animatedValue(state& st, const animRequest& r);
// Likewise for AnimateColor. Reduced motion does not stop colours.
Color animatedColor(state& st, const animRequest& r);

// The colour p of the way from `from` to `to` (p clamped to 0..1), mixed
// with premultiplied alpha: byte channels for plain colours; Oklab when asked
// for; extended components when either colour has them.
Color mixAnimated(Color from, Color to, float p, bool oklab);

}  // namespace weft::ui
