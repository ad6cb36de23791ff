// Keyboard input and focus: Tab traversal over the focus order with focus
// groups, tab stops and modal scopes, Enter and Space on the focused
// element, Escape, and the window losing focus.
#include <algorithm>

#include "weft/internal/platform/keys.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

using platform::kModShift;

}  // namespace

uint64_t engine::moveFocus(bool forward) {
  const auto n = static_cast<ptrdiff_t>(focusOrder.size());
  if (n == 0) return 0;
  // With nothing focused, forward starts at the first element and backward
  // at the last.
  ptrdiff_t j = forward ? -1 : n;
  for (ptrdiff_t i = 0; i < n; ++i) {
    if (focusOrder[static_cast<size_t>(i)] == focused) j = i;
  }
  const uint64_t group =
      j >= 0 && j < n ? input.focusGroups[static_cast<size_t>(j)] : static_cast<uint64_t>(0);
  for (ptrdiff_t k = 1; k <= n; ++k) {
    const auto at = static_cast<size_t>(forward ? (j + k) % n : ((j - k) % n + n) % n);
    if (input.tabStops[at] == 0) continue;
    if (group != 0 && input.focusGroups[at] == group) continue;
    focused = focusOrder[at];
    focusVisible = true;
    scrollIntoView(focused);
    return focused;
  }
  return 0;
}

// Scrolls every scrolling ancestor so the element's box is inside it.
void engine::scrollIntoView(uint64_t id) {
  const state* el = stateOf(id);
  if (el == nullptr) return;
  float x0 = el->x, y0 = el->y, x1 = el->x + el->w, y1 = el->y + el->h;
  for (state* a = stateOf(el->parent); a != nullptr; a = stateOf(a->parent)) {
    const node* n = a->n;
    if (n == nullptr || n->st != a || !(n->ls.scrollX || n->ls.scrollY)) continue;
    float dx = 0, dy = 0;
    if (n->ls.scrollY) {
      if (y0 < a->y) {
        dy = y0 - a->y;
      } else if (y1 > a->y + a->h) {
        dy = std::min(y1 - (a->y + a->h), y0 - a->y);
      }
    }
    if (n->ls.scrollX) {
      if (x0 < a->x) {
        dx = x0 - a->x;
      } else if (x1 > a->x + a->w) {
        dx = std::min(x1 - (a->x + a->w), x0 - a->x);
      }
    }
    // Layout clamps the offsets to the content.
    a->scrollX += dx;
    a->scrollY += dy;
    x0 -= dx;
    x1 -= dx;
    y0 -= dy;
    y1 -= dy;
  }
}

bool engine::keyDown(const platform::SurfaceEvent& ev) {
  input.mods = ev.Mods;
  const uint16_t key = ev.Key;
  if (menuKey(*this, ev) || textInputKey(*this, ev)) return true;
  if (key == platform::kKeyTab && (ev.Mods == 0 || ev.Mods == kModShift)) {
    moveFocus(ev.Mods == 0);
    requestFrame();
    return true;
  }
  state* st = stateOf(focused);
  const bool activatable = st != nullptr && windowFocused && (st->props & PropClickable) != 0 &&
                           (st->props & PropDisabled) == 0;
  if (activatable && (key == platform::kKeyEnter || key == platform::kKeyNumpadEnter)) {
    st->clicks += 1;
    st->clickMods = ev.Mods;
    focusVisible = true;
    requestFrame();
    return true;
  }
  const bool link =
      st != nullptr && st->n != nullptr && st->n->st == st && st->n->extras().role == Role::Link;
  if (activatable && key == platform::kKeySpace && !link) {
    input.spacePressed = focused;
    updatePressed();
    focusVisible = true;
    requestFrame();
    return true;
  }
  if (key == platform::kKeyEscape) {
    cancelPress();
    if (ev.Mods == 0) input.escapePending = true;
  }
  // Other keys are for the view's shortcuts.
  requestFrame();
  return false;
}

bool engine::keyUp(const platform::SurfaceEvent& ev) {
  input.mods = ev.Mods;
  if (ev.Key != platform::kKeySpace || input.spacePressed == 0) return false;
  const uint64_t id = input.spacePressed;
  input.spacePressed = 0;
  state* st = stateOf(id);
  if (st == nullptr) return true;
  st->pressed = false;
  if (focused == id && windowFocused && (st->props & PropClickable) != 0 &&
      (st->props & PropDisabled) == 0) {
    st->clicks += 1;
    st->clickMods = ev.Mods;
  }
  requestFrame();
  return true;
}

void engine::windowFocusChanged(bool on) {
  windowFocused = on;
  if (!on) {
    // Held buttons and keys are released without clicks.
    cancelPress();
    input.mods = 0;
  }
  requestFrame();
}

}  // namespace weft::ui
