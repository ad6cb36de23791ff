/*
 * Runs element transitions across frames. beforeLayout collects records of the elements built with
 * a Transition and orders them by depth, then index. It starts exits, places ghosts and drops
 * records that are gone, then decides how each entering or matched element starts. collapseSizes
 * gives collapsing elements their animated size on the main axis. afterLayout moves each record's
 * channels toward its laid-out state, writes the shown state onto the node, and removes ghosts
 * whose exit has ended. Records persist in `records_` by element id; `order_` holds this frame's
 * records and is emptied at the end of afterLayout.
 */
#include "weft/ui/transitions.h"

#include <algorithm>
#include <cmath>

#include "weft/ui/engine.h"
#include "weft/ui/transition_motion.h"

namespace weft::ui {

// Returns null when the id has no record.
const transitionRecord* transitionLayer::find(uint64_t id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

// True while any position or size channel is animating; show uses this to end flying once the box
// settles.
bool transitionLayer::boxMoving(uint64_t id) const {
  const transitionRecord* r = find(id);
  if (r == nullptr) return false;
  for (int v : {MvX, MvY, MvW, MvH}) {
    if (r->ch[v].active()) return true;
  }
  return false;
}

// 1. Records of the elements built with a Transition in the final pass.
void transitionLayer::collect() {
  const uint64_t frame = rt_.frame;
  for (state* st : rt_.built) {
    node* n = st->n;
    // Elements without transition extras get no record.
    if (!n->hasExtras() || !n->extras().transition) continue;
    auto [it, made] = records_.try_emplace(st->id);
    transitionRecord& r = it->second;
    r.id = st->id;
    r.t = *n->extras().transition;
    // An element built again while exiting becomes rejoined, so follow animates it back from what
    // is shown.
    if (r.exiting) {
      r.exiting = false;
      r.rejoined = true;
    }
    r.n = n;
    r.builtFrame = frame;
    r.parent = st->parent;
    r.index = n->index;
    r.depth = n->depth;
    r.builtStyle = n->ls;
    r.builtOpacity = n->extras().ps.opacity;
    r.builtBlur = n->extras().ps.blur;
    r.builtTransforms = n->extras().transforms;
    // The id of the sibling just before this element, or 0 when it is first; placeGhost puts a
    // ghost back after it.
    r.prevSibling = 0;
    if (n->parent != nullptr) {
      for (node* k = n->parent->first; k != nullptr && k != n; k = k->next) r.prevSibling = k->id;
    }
    // laidFrame 0 marks a new record as fresh.
    if (made) r.laidFrame = 0;
  }
}

void transitionLayer::beforeLayout(bool resized) {
  const uint64_t frame = rt_.frame;
  const Time now = rt_.build.now;
  collect();
  all_.clear();
  for (auto& [id, r] : records_) all_.push_back(&r);
  // Shallower records come first, so a parent's ghost is placed and its record is handled before
  // its children's.
  std::sort(all_.begin(), all_.end(), [](const transitionRecord* a, const transitionRecord* b) {
    return a->depth != b->depth ? a->depth < b->depth : a->index < b->index;
  });
  order_.clear();
  std::vector<std::string_view> arriving;
  // A resize collects no arrivals, so nothing is handed over.
  if (!resized) arrivals(arriving);
  std::vector<uint64_t> gone;
  for (transitionRecord* r : all_) {
    if (r->builtFrame == frame) {
      order_.push_back(r);
      continue;
    }
    auto it = rt_.states.find(r->id);
    state* st = it != rt_.states.end() ? it->second : nullptr;
    // Gone already, built this frame without a transition, or taken over by
    // a shared element with its key.
    if (st == nullptr || st->n != r->n || (st->seen == frame && st->pass == rt_.finalPass) ||
        handOver(*r, arriving)) {
      gone.push_back(r->id);
      continue;
    }
    // A record under an exiting ancestor is neither processed nor erased; it leaves with the
    // ancestor's ghost.
    if (!r->exiting && st->kept) continue;  // part of an exiting ancestor: it goes with it
    node* parent = resized ? nullptr : builtParent(*r);
    // leave starts an exit only once, and may start none (no Exit, a non-animating exit, or
    // reduced motion with no fade or blur); such records are then dropped.
    if (!r->exiting && parent != nullptr) leave(*r, parent);
    if (!r->exiting || parent == nullptr) {
      gone.push_back(r->id);
      continue;
    }
    placeGhost(*r, parent);
    order_.push_back(r);
  }
  for (uint64_t id : gone) records_.erase(id);
  // Entering elements: decided now, moved after layout.
  for (transitionRecord* r : order_) {
    if (r->exiting) continue;
    // Fresh means the record was not laid out in the previous frame. For example, laidFrame 41 in
    // frame 42 is not fresh, but laidFrame 40 is.
    const bool fresh = r->laidFrame == 0 || r->laidFrame + 1 != frame;
    if (fresh && !r->rejoined && !r->t.Match.empty()) takeHandedOver(*r);
    if (fresh && !r->rejoined && r->from) {
      r->entering = r->held = false;
      r->collapse = collapseAxis::None;
    } else if (fresh && !r->rejoined) {
      const state* st = r->n->st;
      auto pit = rt_.states.find(r->parent);
      const state* parent = pit != rt_.states.end() ? pit->second : nullptr;
      // An element enters only when it was born this frame into a parent that existed before, and
      // never on a resize.
      r->entering =
          !resized && r->t.Enter && st->born == frame && parent != nullptr && parent->born < frame;
      // With AfterExits, the entry waits while any sibling under the same parent is still exiting.
      r->held = r->entering && r->t.AfterExits && exitingSibling(r->parent);
      r->collapse = collapseAxis::None;
      if (r->entering && r->t.Enter->Collapse) {
        const Animation a = enterAnimation(r->t);
        if (!(rt_.prefs.ReduceMotion && !a.NonMotion)) {
          r->collapse = mainAxisOf(r->n->parent);
          // A collapsing entry starts at 0 on the main axis; collapseSizes grows it from there.
          r->ch[mainChannel(r->collapse)] = channel::at_rest(0, now);
        }
      }
    }
  }
  // Handed-over sources that no arrival claimed are discarded.
  handed_.clear();
  releaseHeld();
}

bool transitionLayer::exitingSibling(uint64_t parent) const {
  for (const auto& [id, o] : records_) {
    if (o.exiting && o.parent == parent) return true;
  }
  return false;
}

// Entering elements held for exiting siblings start once those have gone.
void transitionLayer::releaseHeld() {
  const Time now = rt_.build.now;
  for (transitionRecord* r : order_) {
    if (!r->held || r->exiting || exitingSibling(r->parent)) continue;
    r->held = false;
    const Animation a = enterAnimation(r->t);
    const bool reduced = rt_.prefs.ReduceMotion && !a.NonMotion;
    float to[MvCount];
    restState(r->w, r->h, to);
    for (int i = 0; i < MvCount; ++i) {
      // The collapsing main channel is driven by collapseSizes instead.
      if (r->collapse != collapseAxis::None && i == mainChannel(r->collapse)) continue;
      if (r->ch[i].value == to[i]) continue;
      if (reduced && !playsReduced(i, *r->t.Enter)) {
        r->ch[i].jump(to[i]);
      } else {
        r->ch[i].aim(to[i], a, now);
      }
    }
  }
}

bool transitionLayer::collapseSizes(bool resized) {
  const Time now = rt_.build.now;
  bool changed = false;
  for (transitionRecord* r : order_) {
    // Returns whether any node was given a collapsed size.
    if (r->exiting || r->collapse == collapseAxis::None) continue;
    const int mc = mainChannel(r->collapse);
    channel& ch = r->ch[mc];
    node* n = r->n;
    const float natural = mc == MvW ? n->w : n->h;
    // On a resize the main channel jumps to the natural size and the collapse ends.
    if (resized) {
      ch.jump(natural);
      r->collapse = collapseAxis::None;
      continue;
    }
    ch.advance(now);
    // Aims again when the natural size changes; a held element stays at its current size until
    // released.
    if (!r->held && ch.goal() != natural) ch.aim(natural, enterAnimation(r->t), now);
    // Once the channel rests at the natural size, the element stops collapsing.
    if (!r->held && !ch.active()) {
      r->collapse = collapseAxis::None;
      continue;
    }
    collapseTo(n, r->collapse, ch.value, natural);
    changed = true;
  }
  return changed;
}

// Moves the channels toward the element's laid-out state: from its entry
// motion when it enters, from what is shown when its box changed, at once
// when it first appears or the window was resized.
void transitionLayer::follow(transitionRecord& r, bool resized) {
  const Time now = rt_.build.now;
  if (r.exiting) {
    for (channel& ch : r.ch) ch.advance(now);
    return;
  }
  node* n = r.n;
  const node* p = n->parent;
  // Offsets are taken relative to the parent, so a move of the parent is not animated as a move of
  // this element.
  const float lx = n->x - (p != nullptr ? p->x : 0), ly = n->y - (p != nullptr ? p->y : 0);
  const int mc = r.collapse != collapseAxis::None ? mainChannel(r.collapse) : -1;
  // While collapsing, the main size is the channel's goal (the natural size), not the node's
  // collapsed size.
  const float lw = mc == MvW ? r.ch[MvW].goal() : n->w;
  const float lh = mc == MvH ? r.ch[MvH].goal() : n->h;
  float rest[MvCount];
  restState(lw, lh, rest);
  const bool fresh = r.laidFrame == 0 || r.laidFrame + 1 != rt_.frame;
  const Animation a = enterAnimation(r.t);
  const bool reduced = rt_.prefs.ReduceMotion && !a.NonMotion;
  const bool matched = fresh && !r.rejoined && !resized && r.from;
  // Snap to the laid-out state on a resize, or when a fresh element neither enters nor matches.
  if (resized || (fresh && !r.rejoined && !r.entering && !matched)) {
    for (int i = 0; i < MvCount; ++i) {
      if (i != mc) r.ch[i] = channel::at_rest(rest[i], now);
    }
    r.entering = r.held = false;
    r.from.reset();
  } else if (matched) {
    startFrom(r, rest);
  } else if (fresh && !r.rejoined) {
    const Motion& m = *r.t.Enter;
    float from[MvCount];
    motionState(m, lw, lh, collapseAxis::None, from);
    for (int i = 0; i < MvCount; ++i) {
      if (i == mc) continue;
      r.ch[i] = channel::at_rest(from[i], now);
      // A held element's channels stay at the entry state until releaseHeld aims them.
      if (r.held || from[i] == rest[i]) continue;
      if (reduced && !playsReduced(i, m)) {
        r.ch[i].jump(rest[i]);
      } else {
        r.ch[i].aim(rest[i], a, now);
      }
    }
  } else {
    for (channel& ch : r.ch) ch.advance(now);
    const aspectSet as = aspectsOf(r.t);
    const float dx = lx - r.relX, dy = ly - r.relY;
    if (r.rejoined) {
      // Built again while leaving: back from what is shown to its place.
      r.rejoined = false;
      for (int i = 0; i < MvCount; ++i) {
        if (i == mc) continue;
        // Subtracting the shift keeps the shown place unchanged. For example, laid out 30 px
        // further right, dx is 30, so X drops by 30 and then eases back to 0.
        if (i == MvX) r.ch[i].value -= dx;
        if (i == MvY) r.ch[i].value -= dy;
        if (reduced && i != MvAlpha && i != MvBlur) {
          r.ch[i].jump(rest[i]);
        } else {
          r.ch[i].aim(rest[i], a, now);
        }
      }
    } else {
      const bool movePos = as.position && !reduced;
      if (movePos && dx != 0) {
        r.ch[MvX].value -= dx;
        r.ch[MvX].aim(0, a, now);
      }
      if (movePos && dy != 0) {
        r.ch[MvY].value -= dy;
        r.ch[MvY].aim(0, a, now);
      }
      const bool size[2] = {as.width && !reduced, as.height && !reduced};
      const float laid[2] = {lw, lh};
      for (int i : {MvW, MvH}) {
        channel& ch = r.ch[i];
        // Skips the collapsing channel and sizes whose goal is already the laid-out size.
        if (i == mc || laid[i - MvW] == ch.goal()) continue;
        if (size[i - MvW]) {
          ch.aim(laid[i - MvW], a, now);
        } else {
          ch.jump(laid[i - MvW]);
        }
      }
    }
  }
  for (channel& ch : r.ch) ch.advance(now);
  // Colours and shadows jump for fresh unmatched elements and on resize; a matched element's start
  // values were set by startFrom.
  showColors(r, resized || (fresh && !matched));
  showShadows(r, resized || (fresh && !matched));
  // Saved for the next frame's change checks.
  r.relX = lx;
  r.relY = ly;
  r.w = lw;
  r.h = lh;
  r.laidFrame = rt_.frame;
}

// Writes the shown state onto the node: box, opacity, transform and blur,
// then colours and shadows.
void transitionLayer::show(transitionRecord& r) {
  node* n = r.n;
  const float scale = rt_.build.scale > 0 ? rt_.build.scale : 1;
  const int mc = r.collapse != collapseAxis::None ? mainChannel(r.collapse) : -1;
  // On the collapsing axis, the node's size already comes from collapseTo.
  const float sw = mc == MvW ? n->w : std::max(r.ch[MvW].value, 0.0f);
  const float sh = mc == MvH ? n->h : std::max(r.ch[MvH].value, 0.0f);
  // ScaleContent draws a shown size by scaling the laid-out content about
  // its centre; otherwise the element is laid out at that size.
  const bool resize = sw != n->w || sh != n->h;
  // ScaleContent applies only off the collapsing axis, and only to a non-empty laid-out box.
  const bool stretch = resize && r.t.ScaleContent && mc < 0 && n->w > 0 && n->h > 0;
  if (resize && !stretch) rt_.lay.relayoutAt(n, sw, sh);
  float sx = n->x + r.ch[MvX].value, sy = n->y + r.ch[MvY].value;
  if (r.ch[MvX].active() || r.ch[MvY].active()) {
    // Moving boxes stay on the device pixel grid.
    sx = std::round(sx * scale) / scale;
    sy = std::round(sy * scale) / scale;
  }
  r.shownX = sx;
  r.shownY = sy;
  r.shownW = sw;
  r.shownH = sh;
  if (stretch) {
    // Shifts by half the size difference to centre the scaled content; a width of 120 over a
    // laid-out 100 shifts by 10.
    sx += (sw - n->w) / 2;
    sy += (sh - n->h) / 2;
    n->editExtras().transforms.push_back(transformOp{false, sw / n->w, sh / n->h});
  }
  if (sx != n->x || sy != n->y) shiftSubtree(n, sx - n->x, sy - n->y);
  const float alpha = std::clamp(r.ch[MvAlpha].value, 0.0f, 1.0f);
  const float grow = r.ch[MvScale].value, turn = r.ch[MvRotate].value;
  const float blur = std::max(r.ch[MvBlur].value, 0.0f);
  if (alpha != 1 || grow != 1 || turn != 0 || blur != 0) {
    nodeExtras& x = n->editExtras();
    x.ps.opacity *= alpha;
    if (grow != 1) x.transforms.push_back(transformOp{false, grow, grow});
    if (turn != 0) x.transforms.push_back(transformOp{true, turn, 0});
    // Blurs combine as the root of the sum of squares: 3 and 4 give 5.
    if (blur != 0) x.ps.blur = std::sqrt(x.ps.blur * x.ps.blur + blur * blur);
  }
  // A held element counts as animating, so frames keep coming while it waits.
  bool moving = r.held;
  for (const channel& ch : r.ch) moving = moving || ch.active();
  if (moving) rt_.markAnimating();
  // Flying ends once the box stops moving and is not set again here.
  r.flying = r.flying && boxMoving(r.id);
  if (r.flying) n->props |= PropLifted;
}

void transitionLayer::afterLayout(bool resized) {
  for (transitionRecord* r : order_) {
    follow(*r, resized);
    show(*r);
  }
  std::vector<uint64_t> done;
  // A ghost whose channels have all come to rest has finished its exit.
  for (transitionRecord* r : order_) {
    if (!r->exiting) continue;
    bool moving = false;
    for (const channel& ch : r->ch) moving = moving || ch.active();
    if (moving) continue;
    // The exit ended: the ghost leaves the tree, and its states are pruned.
    dropGhost(*r);
    done.push_back(r->id);
  }
  if (!done.empty()) {
    // The finished records leave order_ before they are erased, because releaseHeld walks order_.
    std::erase_if(order_, [&](const transitionRecord* r) {
      return std::find(done.begin(), done.end(), r->id) != done.end();
    });
    for (uint64_t id : done) records_.erase(id);
    // Siblings held back for these ghosts can start in this same frame.
    releaseHeld();
  }
  order_.clear();
}

}  // namespace weft::ui
