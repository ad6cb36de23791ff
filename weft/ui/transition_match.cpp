// Shared elements: an element that appears with the Match key of one that
// stopped being built in the same frame takes over from it, moving from what
// the departed element showed to its own laid-out state.
#include <algorithm>

#include "weft/ui/engine.h"
#include "weft/ui/transition_motion.h"

namespace weft::ui {

// The Match keys of the elements that appear in this frame.
void transitionLayer::arrivals(std::vector<std::string_view>& keys) const {
  const uint64_t frame = rt_.frame;
  for (const auto& [id, r] : records_) {
    const bool fresh = r.laidFrame == 0 || r.laidFrame + 1 != frame;
    if (r.builtFrame == frame && fresh && !r.rejoined && !r.t.Match.empty()) {
      keys.push_back(r.t.Match);
    }
  }
}

// A departed element whose key arrives hands what it showed over (the first
// one with a key wins) and is gone at once, without its exit.
bool transitionLayer::handOver(const transitionRecord& r,
                               const std::vector<std::string_view>& keys) {
  if (r.exiting || r.laidFrame == 0 || r.t.Match.empty()) return false;
  if (std::find(keys.begin(), keys.end(), r.t.Match) == keys.end()) return false;
  for (const auto& [key, from] : handed_) {
    if (key == r.t.Match) return true;
  }
  matchSource m;
  m.x = r.shownX;
  m.y = r.shownY;
  m.w = r.shownW;
  m.h = r.shownH;
  m.alpha = std::clamp(r.ch[MvAlpha].value, 0.0f, 1.0f);
  m.scale = r.ch[MvScale].value;
  m.rotate = r.ch[MvRotate].value;
  m.blur = std::max(r.ch[MvBlur].value, 0.0f);
  std::copy(std::begin(r.colorShown), std::end(r.colorShown), std::begin(m.colors));
  m.shadows = r.shadowShown;
  handed_.emplace_back(r.t.Match, std::move(m));
  return true;
}

void transitionLayer::takeHandedOver(transitionRecord& r) {
  for (auto it = handed_.begin(); it != handed_.end(); ++it) {
    if (it->first != r.t.Match) continue;
    r.from = std::move(it->second);
    handed_.erase(it);
    return;
  }
}

// The channels, colours and shadows start from the departed element and
// move to the laid-out state with the entering animation.
void transitionLayer::startFrom(transitionRecord& r, const float rest[MvCount]) {
  const matchSource m = std::move(*r.from);
  r.from.reset();
  const node* n = r.n;
  const Time now = rt_.build.now;
  const Animation a = enterAnimation(r.t);
  const bool reduced = rt_.prefs.ReduceMotion && !a.NonMotion;
  const aspectSet as = aspectsOf(r.t);
  const float from[MvCount] = {as.position ? m.x - n->x : 0.0f,
                               as.position ? m.y - n->y : 0.0f,
                               as.width ? m.w : rest[MvW],
                               as.height ? m.h : rest[MvH],
                               m.alpha,
                               m.scale,
                               m.rotate,
                               m.blur};
  for (int i = 0; i < MvCount; ++i) {
    r.ch[i] = channel::at_rest(from[i], now);
    if (from[i] == rest[i]) continue;
    if (reduced && i != MvAlpha && i != MvBlur) {
      r.ch[i].jump(rest[i]);
    } else {
      r.ch[i].aim(rest[i], a, now);
    }
  }
  for (int c = 0; c < 3; ++c) r.colorTo[c] = r.colorFrom[c] = r.colorShown[c] = m.colors[c];
  r.shadowTo = r.shadowFrom = r.shadowShown = m.shadows;
  r.flying = r.t.Fly && !reduced;
}

}  // namespace weft::ui
