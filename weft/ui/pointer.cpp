// Pointer input: hover, press, release and the click rules, wheel
// scrolling, window dragging and the cursor.
#include <algorithm>
#include <cmath>

#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

constexpr uint32_t kInteractive =
    PropClickable | PropFocusable | PropTextInput | PropDragWindow | PropSelectable;
constexpr uint32_t kTakesFocus = PropFocusable | PropTextInput | PropSelectable;
// What makes a window-dragging element act as a control instead.
constexpr uint32_t kControl = PropClickable | PropFocusable | PropTextInput | PropSelectable;

bool insideBox(const state* st, float x, float y) {
  return x >= st->x && x < st->x + st->w && y >= st->y && y < st->y + st->h;
}

// A scrolling container whose content overflows on its scrolling axis.
bool overflows(const state* st) {
  const node* n = st->n;
  if (n == nullptr || n->st != st) return false;
  return (n->ls.scrollX && n->contentW > n->w) || (n->ls.scrollY && n->contentH > n->h);
}

}  // namespace

state* engine::stateOf(uint64_t id) const {
  if (id == 0) return nullptr;
  auto it = states.find(id);
  return it == states.end() ? nullptr : it->second;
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

// A changed hover chain asks for a rebuild when the view (or a tooltip, or
// a hover-tracked element the painter did not read) depends on an element
// that entered or left it; a repaint when only paint callbacks read hover.
void engine::hoverChanged(const std::vector<uint64_t>& before) {
  bool look = false;
  auto check = [&](const std::vector<uint64_t>& from, const std::vector<uint64_t>& other) {
    for (uint64_t id : from) {
      if (std::find(other.begin(), other.end(), id) != other.end()) continue;
      const state* st = stateOf(id);
      if (st == nullptr) continue;
      const bool tip = st->n != nullptr && st->n->st == st && !st->n->extras().tooltip.empty();
      if (st->hoverBuilt || tip || ((st->props & PropHoverTracked) != 0 && !st->hoverLook)) {
        return true;
      }
      look = look || st->hoverLook;
    }
    return false;
  };
  if (check(before, hover) || check(hover, before)) {
    requestFrame();
  } else if (look && !inFrame) {
    lookDue = true;
    h->requestFrame();
  }
}

// Pressed(): the primary-button press while the pointer is inside the
// element's box, or the element held down with Space while focused.
void engine::updatePressed() {
  auto set = [&](uint64_t id, bool on) {
    if (state* st = stateOf(id); st != nullptr) st->pressed = on;
  };
  if (pressedId != 0) {
    const state* st = stateOf(pressedId);
    set(pressedId, st != nullptr && input.pressButton == 0 && insideBox(st, pointerX, pointerY));
  }
  if (input.spacePressed != 0 && input.spacePressed != pressedId) {
    set(input.spacePressed, focused == input.spacePressed);
  }
}

void engine::updateCursor() {
  Cursor c = Cursor::Unset;
  if (const state* st = stateOf(pressedId); st != nullptr) c = st->cursor;
  for (size_t i = 0; c == Cursor::Unset && i < hover.size(); ++i) {
    const state* st = stateOf(hover[i]);
    if (st == nullptr) continue;
    if (st->cursor != Cursor::Unset) {
      c = st->cursor;
    } else if ((st->props & PropClickable) != 0) {
      c = Cursor::Default;
    } else if ((st->props & (PropTextInput | PropSelectable)) != 0) {
      c = Cursor::Text;
    }
  }
  const int number = platformCursor(c);
  if (number == input.cursor) return;
  input.cursor = number;
  h->setCursor(number);
}

void engine::pointerMove(float x, float y) {
  const float dx = x - pointerX, dy = y - pointerY;
  const bool wasInside = pointerInside;
  setPointer(x, y, true);
  if (pressedId != 0) {
    if (state* st = stateOf(pressedId); st != nullptr) {
      st->dragX += dx;
      st->dragY += dy;
      const Time now = h->now();
      const double dt = static_cast<double>(now - input.lastMoveAt) / Second;
      if (dt > 0) {
        st->velocityX = static_cast<float>(dx / dt);
        st->velocityY = static_cast<float>(dy / dt);
      }
      input.lastMoveAt = now;
      textInputDrag(*this, x, y);
      const bool was = st->pressed;
      updatePressed();
      if (st->pressed != was) requestFrame();
    }
    // Crossing the edge of a hover-tracked element of the frozen chain
    // changes what Hovered answers.
    for (uint64_t id : hover) {
      const state* st = stateOf(id);
      if (st == nullptr || id == pressedId || (st->props & PropHoverTracked) == 0) continue;
      if (!wasInside || insideBox(st, x, y) != insideBox(st, x - dx, y - dy)) {
        requestFrame();
        break;
      }
    }
  } else {
    const std::vector<uint64_t> before = hover;
    if (rehover()) hoverChanged(before);
  }
  updateCursor();
}

void engine::pointerLeave() {
  if (pressedId != 0) {
    requestFrame();
    return;
  }
  pointerInside = false;
  const std::vector<uint64_t> before = std::move(hover);
  hover.clear();
  if (!before.empty()) hoverChanged(before);
}

bool engine::pointerDown(const platform::SurfaceEvent& ev) {
  const float x = static_cast<float>(ev.X), y = static_cast<float>(ev.Y);
  if (ev.Button < 0 || ev.Button > 7) return false;
  input.buttons = static_cast<uint8_t>(input.buttons | (1u << ev.Button));
  input.mods = ev.Mods;
  if (pressedId != 0) return true;  // another button of a press in progress
  // The edit menu: a press outside closes it; a secondary press on an input
  // or selectable element asks for it on release.
  if (menuPointerDown(*this, ev)) return true;
  setPointer(x, y, true);
  hover = hitChain(x, y);
  input.pressedUnder = hover.empty() ? 0 : hover.front();
  // A: the innermost interactive element; F: the innermost enabled one
  // that takes focus.
  state* a = nullptr;
  uint64_t f = 0;
  for (uint64_t id : hover) {
    state* st = stateOf(id);
    if (st == nullptr) continue;
    if (a == nullptr && (st->props & kInteractive) != 0) a = st;
    if (f == 0 && (st->props & kTakesFocus) != 0 && (st->props & PropDisabled) == 0) f = id;
  }
  if (ev.Button == 0) {
    focused = f;
    focusVisible = false;
  }
  const uint64_t target = a != nullptr ? a->id : input.pressedUnder;
  int count = std::max(ev.Clicks, 1);
  if (target != input.lastPressId) count = 1;
  input.lastPressId = target;
  requestFrame();
  updateCursor();
  if (a == nullptr) return !hover.empty();
  if (ev.Button == 0 && (a->props & PropDragWindow) != 0 && (a->props & kControl) == 0) {
    // The system moves the window from here on: no release will follow.
    input.buttons = static_cast<uint8_t>(input.buttons & ~1u);
    if (count == 2) {
      h->titleBarDoubleClicked();
    } else {
      h->startDrag();
    }
    return true;
  }
  pressedId = a->id;
  input.pressButton = ev.Button;
  input.pressCount = count;
  input.pressMods = ev.Mods;
  input.pressElemX = a->x;
  input.pressElemY = a->y;
  input.lastMoveAt = h->now();
  a->pressButton = ev.Button;
  a->pressX = x - a->x;
  a->pressY = y - a->y;
  a->dragX = a->dragY = a->velocityX = a->velocityY = 0;
  if (ev.Button == 0) textInputPress(*this, a, x, y, count, ev.Mods);
  updatePressed();
  updateCursor();
  return true;
}

bool engine::pointerUp(const platform::SurfaceEvent& ev, bool cancel) {
  if (!cancel) {
    if (ev.Button < 0 || ev.Button > 7) return false;
    input.buttons = static_cast<uint8_t>(input.buttons & ~(1u << ev.Button));
    if (std::isfinite(ev.X) && std::isfinite(ev.Y)) {
      setPointer(static_cast<float>(ev.X), static_cast<float>(ev.Y), true);
    }
  } else {
    input.buttons = 0;
  }
  if (menuPointerUp(*this, ev.Button, cancel)) return false;
  // A release without its press does nothing.
  if (pressedId == 0 || (!cancel && ev.Button != input.pressButton)) return false;
  const int button = input.pressButton;
  state* st = stateOf(pressedId);
  if (st != nullptr) st->pressed = false;
  textInputRelease(*this, st);
  pressedId = 0;
  input.pressButton = -1;
  if (st != nullptr && !cancel && (st->props & PropDisabled) == 0 &&
      insideBox(st, pointerX, pointerY)) {
    int clicks = 0, doubles = 0, rights = 0;
    if (button == 0) {
      clicks = 1;
      doubles = input.pressCount >= 2 ? 1 : 0;
    } else if (button == 1) {
      rights = 1;
    }
    st->clickMods = input.pressMods;
    // An element that moved while pressed shows its released look for one
    // pass before the click is reported.
    if (st->x != input.pressElemX || st->y != input.pressElemY) {
      st->deferredClicks += clicks;
      st->deferredDoubleClicks += doubles;
      st->deferredRightClicks += rights;
      input.deferredDue = true;
    } else {
      st->clicks += clicks;
      st->doubleClicks += doubles;
      st->rightClicks += rights;
    }
  }
  const std::vector<uint64_t> before = hover;
  if (rehover()) hoverChanged(before);
  requestFrame();
  updateCursor();
  // The platform still turns a right-button release into its context-menu
  // message when nobody claims it.
  return button != 1;
}

void engine::cancelPress() {
  platform::SurfaceEvent ev;
  pointerUp(ev, true);
  if (input.spacePressed != 0) {
    if (state* st = stateOf(input.spacePressed); st != nullptr) st->pressed = false;
    input.spacePressed = 0;
  }
}

// Delivered at the end of the pass after the release: the pass that just
// ended showed the released look.
void engine::deliverDeferred() {
  input.deferredDue = false;
  bool any = false;
  for (state* st : built) {
    if (st->deferredClicks == 0 && st->deferredDoubleClicks == 0 && st->deferredRightClicks == 0) {
      continue;
    }
    st->clicks += st->deferredClicks;
    st->doubleClicks += st->deferredDoubleClicks;
    st->rightClicks += st->deferredRightClicks;
    st->deferredClicks = st->deferredDoubleClicks = st->deferredRightClicks = 0;
    any = true;
  }
  if (!any) return;
  // Build once more so the view sees them; after the last pass of a frame
  // the next frame does.
  consumed = true;
  if (pass >= 2) input.deferredDue = true;
}

bool engine::wheel(const platform::SurfaceEvent& ev) {
  const std::vector<uint64_t> chain = hitChain(static_cast<float>(ev.X), static_cast<float>(ev.Y));
  for (uint64_t id : chain) {
    state* st = stateOf(id);
    if (st == nullptr || !overflows(st)) continue;
    const node* n = st->n;
    const float oldX = st->scrollX, oldY = st->scrollY;
    if (n->ls.scrollY && ev.DY != 0) {
      st->scrollY = std::clamp(st->scrollY + static_cast<float>(ev.DY), 0.0f,
                               std::max(n->contentH - n->h, 0.0f));
    }
    if (n->ls.scrollX && ev.DX != 0) {
      st->scrollX = std::clamp(st->scrollX + static_cast<float>(ev.DX), 0.0f,
                               std::max(n->contentW - n->w, 0.0f));
    }
    if (st->scrollX != oldX || st->scrollY != oldY) {
      requestFrame();
      return true;
    }
  }
  return false;
}

bool engine::dragRegionAt(float x, float y) const {
  bool decided = false;
  for (uint64_t id : hitChain(x, y)) {
    const state* st = stateOf(id);
    if (st == nullptr) continue;
    if (overflows(st)) return false;
    if (decided || (st->props & kInteractive) == 0) continue;
    if ((st->props & PropDragWindow) == 0 || (st->props & kControl) != 0) return false;
    decided = true;
  }
  return decided;
}

}  // namespace weft::ui
