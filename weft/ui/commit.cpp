// The commit step of a full frame: the laid-out tree becomes what input and
// the next build pass see (state geometry, the hit list, the focus order),
// and the hit testing that the input layer builds on.
#include <algorithm>

#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

constexpr float kTolerance = 0.5f;

}  // namespace

void engine::commit() {
  for (state* st : built) {
    const node* n = st->n;
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->props = n->props;
  }
  hits.clear();
  focusOrder.clear();
  if (build.root != nullptr) commitNode(build.root, -Inf, -Inf, Inf, Inf, false);
}

// Parents before their children, siblings in order: the paint order, so the
// last record holding a point is the topmost element there.
void engine::commitNode(node* n, float cx0, float cy0, float cx1, float cy1, bool disabledAbove) {
  if (n->has(PropNoInput)) return;
  const bool off = disabledAbove || n->has(PropDisabled);
  const uint32_t props = n->props | (off ? static_cast<uint32_t>(PropDisabled) : 0u);
  n->st->props = props;
  hits.push_back(hitRecord{n->st, n->x, n->y, n->w, n->h, cx0, cy0, cx1, cy1, props});
  if (n->has(PropFocusable) && !off) focusOrder.push_back(n->id);
  if (n->ls.kind == Kind::Text) return;  // inline children are part of its run
  if (n->has(PropClipX)) {
    cx0 = std::max(cx0, n->x);
    cx1 = std::min(cx1, n->x + n->w);
  }
  if (n->has(PropClipY)) {
    cy0 = std::max(cy0, n->y);
    cy1 = std::min(cy1, n->y + n->h);
  }
  for (node* k = n->first; k != nullptr; k = k->next) {
    if (k->ls.hidden || !k->laidOut) continue;
    commitNode(k, cx0, cy0, cx1, cy1, off);
  }
}

std::vector<uint64_t> engine::hitChain(float x, float y) const {
  std::vector<uint64_t> chain;
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    const hitRecord& r = *it;
    const float x0 = std::max(r.x, r.clipX0) - kTolerance;
    const float y0 = std::max(r.y, r.clipY0) - kTolerance;
    const float x1 = std::min(r.x + r.w, r.clipX1) + kTolerance;
    const float y1 = std::min(r.y + r.h, r.clipY1) + kTolerance;
    if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
    for (uint64_t id = r.st->id; id != 0;) {
      chain.push_back(id);
      auto st = states.find(id);
      if (st == states.end()) break;
      id = st->second->parent;
    }
    break;
  }
  return chain;
}

void engine::setPointer(float x, float y, bool inside) {
  pointerX = x;
  pointerY = y;
  pointerInside = inside;
}

bool engine::rehover() {
  if (pressedId != 0) return false;  // frozen while something is pressed
  std::vector<uint64_t> chain;
  if (pointerInside) chain = hitChain(pointerX, pointerY);
  if (chain == hover) return false;
  hover = std::move(chain);
  return true;
}

uint64_t engine::moveFocus(bool forward) {
  const auto n = static_cast<ptrdiff_t>(focusOrder.size());
  if (n == 0) return 0;
  ptrdiff_t j = -1;
  for (ptrdiff_t i = 0; i < n; ++i) {
    if (focusOrder[i] == focused) j = i;
  }
  ptrdiff_t next;
  if (j < 0) {
    next = forward ? 0 : n - 1;
  } else {
    next = forward ? (j + 1) % n : (j - 1 + n) % n;
  }
  focused = focusOrder[next];
  focusVisible = true;
  return focused;
}

}  // namespace weft::ui
