// Colours and shadows of transitioned elements: from what is shown to the
// new values, mixed with premultiplied alpha (or in Oklab when asked for).
#include <algorithm>

#include "weft/ui/engine.h"
#include "weft/ui/transition_motion.h"
#include "weft/ui/value_animations.h"

namespace weft::ui {
namespace {

enum : int { kBackground = 0, kBorder = 1, kText = 2 };

// Gives inherited text colour `was` the colour `now` below n.
void recolorText(node* n, Color was, Color now) {
  for (node* k = n->first; k != nullptr; k = k->next) {
    if (k->ts.color != was) continue;
    k->ts.color = now;
    recolorText(k, was, now);
  }
}

shadow mixShadow(const shadow& a, const shadow& b, float p, bool oklab) {
  shadow s = b;
  s.x = a.x + (b.x - a.x) * p;
  s.y = a.y + (b.y - a.y) * p;
  s.blur = a.blur + (b.blur - a.blur) * p;
  s.spread = a.spread + (b.spread - a.spread) * p;
  s.color = mixAnimated(a.color, b.color, p, oklab);
  return s;
}

// The shadow at index i of a list, or the other list's one made transparent
// (a shadow that appears or goes fades at its own place).
shadow shadowAt(const std::vector<shadow>& list, const std::vector<shadow>& other, size_t i) {
  if (i < list.size()) return list[i];
  shadow s = other[i];
  s.color.A = 0;
  return s;
}

bool sameShadows(const std::vector<shadow>& a, const std::vector<shadow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const shadow &s = a[i], &t = b[i];
    if (s.x != t.x || s.y != t.y || s.blur != t.blur || s.spread != t.spread ||
        s.color != t.color || s.inset != t.inset) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Background, border and text colour move from what is shown to the new
// colours (a changed colour starts the progress again).
void transitionLayer::showColors(transitionRecord& r, bool jump) {
  node* n = r.n;
  const Color to[3] = {n->extras().ps.background, n->extras().ps.borderColor, n->ts.color};
  const Time now = rt_.build.now;
  const bool changed = to[0] != r.colorTo[0] || to[1] != r.colorTo[1] || to[2] != r.colorTo[2];
  if (jump || !aspectsOf(r.t).colors) {
    for (int i = 0; i < 3; ++i) r.colorTo[i] = r.colorFrom[i] = r.colorShown[i] = to[i];
    r.colorProgress = channel::at_rest(1, now);
    return;
  }
  const Animation a = enterAnimation(r.t);
  r.colorProgress.advance(now);
  if (changed) {
    for (int i = 0; i < 3; ++i) {
      r.colorFrom[i] = r.colorShown[i];
      r.colorTo[i] = to[i];
    }
    r.colorProgress = channel::at_rest(0, now);
    r.colorProgress.aim(1, a, now);
  }
  const float p = r.colorProgress.value;
  for (int i = 0; i < 3; ++i) r.colorShown[i] = mixAnimated(r.colorFrom[i], to[i], p, a.Oklab);
  if (r.colorShown[kBackground] != to[kBackground] || r.colorShown[kBorder] != to[kBorder]) {
    paintStyle& ps = n->editExtras().ps;
    ps.background = r.colorShown[kBackground];
    ps.borderColor = r.colorShown[kBorder];
  }
  if (r.colorShown[kText] != to[kText]) {
    n->ts.color = r.colorShown[kText];
    recolorText(n, to[kText], r.colorShown[kText]);
  }
  if (r.colorProgress.active()) rt_.markAnimating();
}

// Shadows move pairwise; one that appears or goes fades at its place.
void transitionLayer::showShadows(transitionRecord& r, bool jump) {
  node* n = r.n;
  const std::vector<shadow>& to = n->extras().ps.shadows;
  const Time now = rt_.build.now;
  if (jump || !aspectsOf(r.t).shadows) {
    r.shadowTo = r.shadowFrom = r.shadowShown = to;
    r.shadowProgress = channel::at_rest(1, now);
    return;
  }
  const Animation a = enterAnimation(r.t);
  r.shadowProgress.advance(now);
  if (!sameShadows(to, r.shadowTo)) {
    r.shadowFrom = r.shadowShown;
    r.shadowTo = to;
    r.shadowProgress = channel::at_rest(0, now);
    r.shadowProgress.aim(1, a, now);
  }
  if (!r.shadowProgress.active()) {
    r.shadowShown = to;
    return;
  }
  const float p = std::clamp(r.shadowProgress.value, 0.0f, 1.0f);
  const size_t count = std::max(r.shadowFrom.size(), to.size());
  r.shadowShown.resize(count);
  for (size_t i = 0; i < count; ++i) {
    r.shadowShown[i] =
        mixShadow(shadowAt(r.shadowFrom, to, i), shadowAt(to, r.shadowFrom, i), p, a.Oklab);
  }
  n->editExtras().ps.shadows = r.shadowShown;
  rt_.markAnimating();
}

}  // namespace weft::ui
