// Small helpers shared by the layout files: resolving lengths and bounds
// against a container size, and clamping to min/max.
#pragma once

#include <algorithm>

#include "weft/ui/node.h"

namespace weft::ui {

inline bool definite(float v) { return v < Inf; }

inline float hpb(const node* n) {
  return n->ls.pad[Left] + n->ls.pad[Right] + n->ls.border[Left] + n->ls.border[Right];
}
inline float vpb(const node* n) {
  return n->ls.pad[Top] + n->ls.pad[Bottom] + n->ls.border[Top] + n->ls.border[Bottom];
}

// A length in pixels against a container size; false for auto and for a
// percentage of an indefinite size.
inline bool resolveLength(length l, float container, float& out) {
  if (l.unit == Unit::Px) {
    out = l.value;
    return true;
  }
  if (l.unit == Unit::Percent && definite(container)) {
    out = l.value * container / 100;
    return true;
  }
  return false;
}

// Lower bound: max(px, percent) of the parts that apply; false when none does.
inline bool lowerBound(const bound& b, float container, float& out) {
  bool any = false;
  float v = 0;
  if (b.set & 1) {
    v = b.px;
    any = true;
  }
  if ((b.set & 2) && definite(container)) {
    float p = b.pct * container / 100;
    v = any ? std::max(v, p) : p;
    any = true;
  }
  out = v;
  return any;
}

// Upper bound: min(px, percent) of the parts that apply; +inf when none does.
inline float upperBound(const bound& b, float container) {
  float v = Inf;
  if (b.set & 1) v = b.px;
  if ((b.set & 2) && definite(container)) v = std::min(v, b.pct * container / 100);
  return v;
}

inline float clampAxis(float v, const bound& lo, const bound& hi, float container, float pb) {
  v = std::min(v, upperBound(hi, container));
  float l;
  if (lowerBound(lo, container, l)) v = std::max(v, l);
  return std::max(v, pb);
}

inline float clampW(const node* n, float w, float container) {
  return clampAxis(w, n->ls.minW, n->ls.maxW, container, hpb(n));
}
inline float clampH(const node* n, float h, float container) {
  return clampAxis(h, n->ls.minH, n->ls.maxH, container, vpb(n));
}

}  // namespace weft::ui
