/*
 * Keeps per-element animated floats and colours, looked up by request key in the element's state
 * on each build call. The first call for a key stores a channel at rest on the target and returns
 * the target unchanged. Later calls advance the channel to the build time, aim it again when the
 * target changes and mark the runtime animating while it is active. A colour animates a progress
 * from 0 to 1 and is shown by mixing its source and target with mixAnimated.
 */
#include "weft/ui/value_animations.h"

#include <algorithm>
#include <cmath>

#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

template <class T>
T* findKey(std::vector<T>& list, uint64_t key) {
  for (T& e : list) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// Clamps to 0..255 and rounds to nearest, so 127.5 becomes 128.
uint8_t byteOf(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

}  // namespace

float animatedValue(state& st, const animRequest& r) {
  engine& rt = *st.n->rt;
  const Time now = rt.build.now;
  auto& values = st.animations.values;
  keyedChannel* kc = findKey(values, r.key);
  if (kc == nullptr) {
    // Nothing animates when an element is first built.
    values.push_back(keyedChannel{r.key, channel::at_rest(r.target, now)});
    return r.target;
  }
  channel& ch = kc->ch;
  ch.advance(now);
  // Under ReduceMotion a request not marked NonMotion jumps straight to its target.
  if (rt.prefs.ReduceMotion && !r.anim.NonMotion) {
    ch.jump(r.target);
    return r.target;
  }
  if (r.target != ch.goal()) {
    ch.aim(r.target, r.anim, now);
  } else if (ch.spring && ch.moving && r.anim.Duration == 0) {
    ch.respring(r.anim);
  }
  if (ch.active()) rt.markAnimating();
  return ch.value;
}

Color animatedColor(state& st, const animRequest& r) {
  engine& rt = *st.n->rt;
  const Time now = rt.build.now;
  auto& colors = st.animations.colors;
  colorMotion* cm = findKey(colors, r.key);
  if (cm == nullptr) {
    colors.push_back(
        colorMotion{r.key, r.colorTarget, r.colorTarget, r.colorTarget, channel::at_rest(1, now)});
    return r.colorTarget;
  }
  cm->progress.advance(now);
  if (r.colorTarget != cm->to) {
    // The colour shown so far is where the new change starts.
    cm->from = cm->shown;
    cm->to = r.colorTarget;
    cm->progress = channel::at_rest(0, now);
    cm->progress.aim(1, r.anim, now);
  } else if (cm->progress.spring && cm->progress.moving && r.anim.Duration == 0) {
    cm->progress.respring(r.anim);
  }
  cm->shown = mixAnimated(cm->from, cm->to, cm->progress.value, r.anim.Oklab);
  if (cm->progress.active()) rt.markAnimating();
  return cm->shown;
}

Color mixAnimated(Color from, Color to, float p, bool oklab) {
  p = std::clamp(p, 0.0f, 1.0f);  // NaN is not expected: channels stay finite
  if (p == 0) return from;
  if (p == 1) return to;
  if (oklab) return MixOklab(from, to, p);
  // Alpha is mixed linearly; colour channels are mixed premultiplied and divided by that alpha, so
  // a transparent end adds no tint. Opaque red to transparent black at p = 0.5: a = 0.5, red is
  // 127.5 / 0.5 = 255, so it stays red.
  const float a0 = from.A / 255.0f, a1 = to.A / 255.0f;
  const float a = a0 + (a1 - a0) * p;
  if (a <= 0) return Transparent;
  const uint8_t alpha = a >= 1 ? 255 : static_cast<uint8_t>(std::lround(255.0f * a));
  if (from.Wide() || to.Wide()) {
    // The same premultiplied weighting as below: the target's weight is p · a1 / a and the
    // source's is (1 − p) · a0 / a, and the two add up to 1.
    const float w = p * a1 / a;
    float r0, g0, b0, r1, g1, b1;
    toWide(from, r0, g0, b0);
    toWide(to, r1, g1, b1);
    Color c = fromWide(r0 + (r1 - r0) * w, g0 + (g1 - g0) * w, b0 + (b1 - b0) * w);
    c.A = alpha;
    return c;
  }
  auto mix = [&](uint8_t c0, uint8_t c1) {
    const float pre0 = c0 * a0, pre1 = c1 * a1;
    return byteOf((pre0 + (pre1 - pre0) * p) / a);
  };
  return Color{mix(from.R, to.R), mix(from.G, to.G), mix(from.B, to.B), alpha};
}

}  // namespace weft::ui
