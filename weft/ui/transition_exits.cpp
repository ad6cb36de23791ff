// Exits: an element with an exit motion that stops being built is kept as a
// ghost in its old parent (painted, without input) until its motion ends.
#include "weft/ui/engine.h"
#include "weft/ui/transition_motion.h"

namespace weft::ui {

// An element with an exit motion that was not built starts leaving; one
// without (or with an exit that does not animate) is gone at once.
void transitionLayer::leave(transitionRecord& r, const node* parent) {
  if (!r.t.Exit) return;
  const Animation a = exitAnimation(r.t);
  if (a.Duration < 0) return;
  const Motion& m = *r.t.Exit;
  const bool reduced = rt_.prefs.ReduceMotion && !a.NonMotion;
  if (reduced && !playsReduced(MvAlpha, m) && !playsReduced(MvBlur, m)) return;
  const collapseAxis axis = m.Collapse && !reduced ? mainAxisOf(parent) : collapseAxis::None;
  const Time now = rt_.build.now;
  float to[MvCount];
  motionState(m, r.w, r.h, axis, to);
  for (int i = 0; i < MvCount; ++i) {
    r.ch[i].advance(now);
    if (reduced && !playsReduced(i, m)) continue;
    r.ch[i].aim(to[i], a, now);
  }
  r.exiting = true;
  r.entering = r.held = r.rejoined = false;
  r.collapse = axis;
}

// The parent node of a record's element when the parent was built in this
// frame's final pass (where a ghost can go back), else null.
node* transitionLayer::builtParent(const transitionRecord& r) const {
  auto it = rt_.states.find(r.parent);
  if (it == rt_.states.end()) return nullptr;
  const state* ps = it->second;
  if (ps->seen != rt_.frame || ps->pass != rt_.finalPass) return nullptr;
  return ps->n;
}

// Puts a ghost back into its old parent, after the sibling it followed, and
// keeps the states under it.
void transitionLayer::placeGhost(transitionRecord& r, node* p) {
  node* g = r.n;
  node* prev = nullptr;
  if (r.prevSibling != 0) {
    for (node* k = p->first; k != nullptr; k = k->next) {
      if (k->id == r.prevSibling) prev = k;
    }
    if (prev == nullptr) {
      // The sibling went too: keep the old position among the children.
      int32_t i = 0;
      for (node* k = p->first; k != nullptr && i < r.index; k = k->next, ++i) prev = k;
    }
  }
  g->parent = p;
  if (prev != nullptr) {
    g->next = prev->next;
    prev->next = g;
  } else {
    g->next = p->first;
    p->first = g;
  }
  if (g->next == nullptr) p->last = g;
  ++p->nchild;
  g->depth = p->depth + 1;
  // Laid out where it was, at the size it had; a collapsing ghost stays in
  // the flow and shrinks there.
  layoutStyle& s = g->ls;
  s = r.builtStyle;
  nodeExtras& x = g->editExtras();
  x.ps.opacity = r.builtOpacity;
  x.ps.blur = r.builtBlur;
  x.transforms = r.builtTransforms;
  g->props |= PropNoInput;
  if (r.collapse != collapseAxis::None) {
    const int mc = mainChannel(r.collapse);
    r.ch[mc].advance(rt_.build.now);
    collapseTo(g, r.collapse, r.ch[mc].value, mc == MvW ? r.w : r.h);
  } else {
    s.absolute = true;
    s.inset = {r.relY - p->ls.border[Top], Inf, Inf, r.relX - p->ls.border[Left]};
    s.width = length{r.w, Unit::Px};
    s.height = length{r.h, Unit::Px};
    s.minW = s.maxW = s.minH = s.maxH = bound{};
  }
  keepSubtree(g, true);
}

void transitionLayer::dropGhost(transitionRecord& r) {
  node* g = r.n;
  node* p = g->parent;
  if (p != nullptr) {
    node* prev = nullptr;
    for (node* k = p->first; k != nullptr; prev = k, k = k->next) {
      if (k != g) continue;
      (prev != nullptr ? prev->next : p->first) = g->next;
      if (p->last == g) p->last = prev;
      --p->nchild;
      break;
    }
  }
  g->next = nullptr;
  keepSubtree(g, false);  // pruned with their states at the end of the frame
}

}  // namespace weft::ui
