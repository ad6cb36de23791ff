#include "weft/internal/gpu/present_pacing.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace weft::gpu {
namespace {

// Adds `r` to `rects`, joining every rectangle it overlaps into one, so the
// list presented stays free of overlaps.
void addDamage(std::vector<scene::IRect>& rects, scene::IRect r) {
  if (r.Empty()) return;
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size(); i++) {
      if (!rects[i].Overlaps(r)) continue;
      r = r.Union(rects[i]);
      rects.erase(rects.begin() + std::ptrdiff_t(i));
      joined = true;
      break;
    }
  }
  rects.push_back(r);
}

std::string millis(int64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f ms", double(ns) / 1e6);
  return buf;
}

}  // namespace

wakeRule WakeAfterPresent(int64_t cost, int64_t period) {
  if (period <= 0) period = kAssumedRefreshPeriod;
  // A day is period enough; the cap keeps the products below from overflowing.
  period = std::min<int64_t>(period, 86'400'000'000'000);
  // cost < ¾ period, without rounding: 4 × cost < 3 × period.
  if (cost >= 0 && cost < period && 4 * cost < 3 * period) return wakeRule::afterComposition;
  return wakeRule::atOnce;
}

presentStep presentPacing::Drawn(displayState display, std::span<const scene::IRect> damage,
                                 bool full) {
  drawn_ = true;
  if (holding_) {
    // The newer frame replaces the held one: present the damage of both.
    held_.full = held_.full || full;
    if (held_.full) {
      held_.rects.clear();
    } else {
      for (const scene::IRect& r : damage) addDamage(held_.rects, r);
    }
    return presentStep::merged;
  }
  presented_ = false;
  if (!display.previousOnScreen || !display.canHold) {
    lastHeld_ = false;
    return presentStep::now;
  }
  holding_ = true;
  lastHeld_ = true;
  held_ = presentDamage{};
  held_.full = full;
  if (!full) {
    for (const scene::IRect& r : damage) addDamage(held_.rects, r);
  }
  return presentStep::hold;
}

std::optional<presentDamage> presentPacing::TakeHeld() {
  if (!holding_) return std::nullopt;
  holding_ = false;
  return std::exchange(held_, presentDamage{});
}

wakeRule presentPacing::Presented(const frameTiming& t) {
  presented_ = true;
  lastTiming_ = t;
  // Without queries, or before their first reading, a frame costs an hour.
  const int64_t cost = t.queries && t.cost ? *t.cost : kUnmeasuredFrameCost;
  lastRule_ = t.uncapped ? wakeRule::atOnce : WakeAfterPresent(cost, t.period);
  return lastRule_;
}

void presentPacing::Release() {
  holding_ = false;
  held_ = presentDamage{};
}

std::string presentPacing::Describe() const {
  if (!drawn_) return {};
  if (holding_) return "held until the display takes it";
  if (!presented_) return "not presented";
  std::string s = lastHeld_ ? "held, then presented; " : "presented at once; ";
  const char* next = lastRule_ == wakeRule::afterComposition ? "next frame after the composition"
                                                             : "next frame at once";
  const frameTiming& t = lastTiming_;
  if (t.uncapped) {
    s += "uncapped, ";
  } else if (!t.queries) {
    s += "cost not measured (no timing queries), ";
  } else if (!t.cost) {
    s += "cost not measured yet, ";
  } else {
    s += "cost " + millis(*t.cost) + " of a " +
         millis(t.period > 0 ? t.period : kAssumedRefreshPeriod) + " refresh, ";
  }
  return s + next;
}

}  // namespace weft::gpu
