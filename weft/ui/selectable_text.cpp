// Selectable texts: a read-only, multi-line editor over a text element's
// laid-out text, so the user can select it with the pointer and keys and
// copy it. A text inside a box marked Selectable belongs to that box's
// scope, whose one selection may run across its texts (text_scope.h).
#include <algorithm>

#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

// How close to a scrolling box's top or bottom edge a selecting drag
// starts scrolling it, and the most it scrolls in one frame.
constexpr float kScrollEdge = 32, kScrollStep = 16;

// While a selection is dragged, the nearest vertically scrolling ancestor
// of the pressed element scrolls toward an edge the pointer is near (or
// beyond) by half the distance it is inside the edge zone, and frames go
// on while it moves. The drag itself follows the pointer in the next
// frame's layout.
void scrollWhileSelecting(engine& rt) {
  const state* pressed = rt.stateOf(rt.pressedId);
  if (pressed == nullptr) return;
  const bool selecting =
      rt.editing->selection.dragging ||
      (pressed->edit && pressed->edit->dragging() && (pressed->props & PropSelectable) != 0);
  if (!selecting) return;
  for (state* a = rt.stateOf(pressed->parent); a != nullptr; a = rt.stateOf(a->parent)) {
    const node* n = a->n;
    if (n == nullptr || n->st != a || !n->ls.scrollY) continue;
    const float top = rt.pointerY - a->y, bottom = a->y + a->h - rt.pointerY;
    float step = 0;
    if (top < kScrollEdge && top <= bottom) {
      step = -std::min(0.5f * (kScrollEdge - top), kScrollStep);
    } else if (bottom < kScrollEdge) {
      step = std::min(0.5f * (kScrollEdge - bottom), kScrollStep);
    }
    const float to = std::clamp(a->scrollY + step, 0.f, std::max(n->contentH - n->h, 0.f));
    if (to != a->scrollY) {
      a->scrollY = to;
      rt.markAnimating();
    }
    return;
  }
}

}  // namespace

void layoutSelectableTexts(engine& rt) {
  std::vector<state*> prepared;
  for (state* st : rt.built) {
    node* n = st->n;
    if (n == nullptr || n->st != st || n->ls.kind != Kind::Text || !n->laidOut ||
        n->textLayout == nullptr) {
      continue;
    }
    if (n->parent != nullptr && n->parent->ls.kind == Kind::Text) continue;
    const uint64_t scope = findTextScope(n);
    if (st->textScope != 0 && scope != st->textScope) {
      textLeftSelection(rt, st->textScope, st->id);
      if (st->edit) st->edit->select(0, 0);
    }
    st->textScope = scope;
    if (scope != 0) {
      n->props |= PropSelectable;
      st->props |= PropSelectable;
    }
    if (!n->has(PropSelectable)) continue;
    const bool fresh = !st->edit;
    editor& ed = editorOf(st);
    if (fresh || ed.text() != st->text) {
      // Text growing at its end keeps its selection; any other change
      // resets it and ends a selection of its scope that includes it.
      const bool grows = !fresh && st->text.starts_with(ed.text());
      const int32_t anchor = ed.anchor(), caret = ed.caret();
      ed.setText(st->text);
      if (grows) {
        ed.select(anchor, caret);
      } else {
        ed.select(0, 0);
        if (!fresh && scope != 0) textLeftSelection(rt, scope, st->id);
      }
    }
    ed.readOnly = true;
    ed.multiline = true;
    editLine& l = ed.line;
    l.shaped = *n->textLayout;
    l.runes = ed.length();
    l.originX = n->ls.border[Left] + n->ls.pad[Left];
    l.originY = n->ls.border[Top] + n->ls.pad[Top];
    l.contentW = n->w - l.originX - n->ls.border[Right] - n->ls.pad[Right];
    l.scrollX = 0;
    l.height = l.shaped.FirstHeight;
    prepared.push_back(st);
  }
  for (state* st : prepared) {
    editor& ed = *st->edit;
    const bool focused = rt.focused == st->id && rt.windowFocused;
    if (rt.disabled(st->n)) {
      ed.drop();
    } else if (st->textScope != 0 && ed.queued()) {
      syncTextSelection(rt);
      scopeEvents(rt, st, ed.takeQueue());
    } else if (focused || ed.queued()) {
      hostClipboard clip(rt.h);
      ed.apply(clip, rt.build.now);
    }
    if (!focused) {
      ed.release();
    } else if (ed.dragging() && rt.pressedId == st->id) {
      // The text may have moved under a still pointer (scrolled).
      ed.drag(rt.pointerX - st->x, rt.pointerY - st->y);
    }
  }
  syncTextSelection(rt);
  scrollWhileSelecting(rt);
}

}  // namespace weft::ui
