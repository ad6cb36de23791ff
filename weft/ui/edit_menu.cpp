/*
 * Runs the edit menu of editor-backed elements in three stages. Input hooks record a request:
 * menuPointerDown and menuPointerUp for a button-1 press and release, menuKey for the menu key,
 * all through ask. buildEditMenu, run each build pass, turns a pending request into either the
 * window's native pop-up (popup) or a drawn panel, then rebuilds that panel in every pass while it
 * stays open. Keys, typed letters and item clicks only set hi or activate on the shared editMenu.
 * A chosen command is queued on the element's editor as a Command event and applied in a later
 * pass.
 */
#include "weft/ui/edit_menu.h"

#include <algorithm>

#include "base/utf.h"
#include "weft/i18n/framework.h"
#include "weft/internal/platform/keys.h"
#include "weft/ui/editor.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

using platform::kModShift;
namespace key = platform;

// Any one of these bits makes an element a candidate in the pointer hit chain.
constexpr uint32_t kMenuTarget = PropSelectable | PropFocusable | PropTextInput;

editMenu& menuOf(engine& rt) { return *rt.editing->menu; }

// The state of the element that gets the commands, when it has an editor.
state* targetOf(engine& rt, uint64_t id) {
  state* st = rt.stateOf(id);
  return st != nullptr && st->edit ? st : nullptr;
}

// Only records the request and asks for a frame; resolve acts on it at the next buildEditMenu.
void ask(engine& rt, uint64_t id, float x, float y, bool byKey) {
  editMenu& m = menuOf(rt);
  m.asked = id;
  m.askX = x;
  m.askY = y;
  m.askKey = byKey;
  rt.requestFrame();
}

// Sends the chosen command to the element's editor and closes the menu.
void choose(engine& rt, size_t item) {
  editMenu& m = menuOf(rt);
  // Out-of-range or disabled choices are ignored and leave the menu open.
  if (item >= m.items.size() || !m.items[item].enabled) return;
  // The command and id are copied first because close() clears items.
  const std::string command = m.items[item].command;
  const uint64_t id = m.id;
  m.close();
  // Focus goes back to the element whose editor receives the command.
  rt.focused = id;
  if (state* st = targetOf(rt, id); st != nullptr) {
    editEvent e;
    e.kind = editEvent::Kind::Command;
    e.text = command;
    st->edit->queue(std::move(e));
  }
  rt.consumed = true;  // another pass applies it
}

// The native presentation: the same items in the window's pop-up menu; the
// choice comes back later and is queued on the element's editor.
void popup(engine& rt, state* st, float x, float y) {
  const std::vector<menuItem> items = EditItems(*st->edit, false, rt.h->locale());
  std::vector<PopupItem> list;
  for (const menuItem& it : items) list.push_back({it.label, it.enabled, it.separator()});
  // The callback may run after the runtime is gone, so it holds only a weak reference and looks
  // the target up again by id.
  std::weak_ptr<servicesCore> alive = rt.services;
  const uint64_t id = st->id;
  rt.h->popupMenu(std::move(list), x, y, st->n != nullptr && st->n->ls.rtl(),
                  [alive, id, items](int chosen) {
                    auto core = alive.lock();
                    engine* rt = core ? core->rt : nullptr;
                    // chosen counts from 1; 0 or anything past the list (a dismissed menu) does
                    // nothing.
                    if (rt == nullptr || chosen < 1 || chosen > static_cast<int>(items.size())) {
                      return;
                    }
                    const menuItem& it = items[static_cast<size_t>(chosen - 1)];
                    state* target = targetOf(*rt, id);
                    // Disabled items and a target that lost its editor or state are ignored.
                    if (!it.enabled || target == nullptr) return;
                    editEvent e;
                    e.kind = editEvent::Kind::Command;
                    e.text = it.command;
                    target->edit->queue(std::move(e));
                    // The new frame runs the pass that applies the queued command.
                    rt->requestFrame();
                  });
}

// Opens the asked menu when its element was built in this pass and has an
// editor.
void resolve(engine& rt) {
  editMenu& m = menuOf(rt);
  const uint64_t id = m.asked;
  // The request is cleared before any check, so each one is resolved at most once.
  m.asked = 0;
  state* st = targetOf(rt, id);
  // A request whose element was not built in this very frame and pass is dropped.
  if (st == nullptr || st->seen != rt.frame || st->pass != rt.pass) return;
  if (rt.menuPresentation == MenuPresentation::Native) {
    popup(rt, st, m.askX, m.askY);
    return;
  }
  m.close();
  m.open = true;
  m.id = id;
  // Keeping the offset from the element's corner lets the panel follow the element if it moves.
  m.dx = m.askX - st->x;
  m.dy = m.askY - st->y;
  m.opened = rt.frame;
  // A menu opened from the keyboard highlights its first item when first built.
  m.first = m.askKey;
  m.pointerX = rt.pointerX;
  m.pointerY = rt.pointerY;
  rt.tipDismissed = id;
  rt.consumed = true;
}

}  // namespace

std::vector<menuItem> EditItems(const editor& ed, bool disabled, std::string_view locale) {
  auto label = [&](const char* k) { return i18n::Framework()->Format(locale, k); };
  // While the editor still has queued events, an item's own rule is skipped, so allowed commands
  // stay enabled until the events are applied.
  const bool any = ed.queued();
  auto allowed = [&](const char* c) { return !disabled && ed.allows(c); };
  const bool selected = ed.hasSelection();
  std::vector<menuItem> out;
  auto add = [&](const char* c, bool rule) {
    // Each item carries its command key, the localized label and the enabled flag; disabled=true
    // turns every item off.
    out.push_back(menuItem{c, label(c), allowed(c) && (any || rule)});
  };
  if (ed.readOnly) {
    add("copy", selected && !ed.password);
    // A default menuItem has an empty command, so it is a separator.
    out.push_back(menuItem{});
    add("selectAll", ed.length() > 0);
    return out;
  }
  add("undo", ed.canUndo());
  out.push_back(menuItem{});
  add("cut", selected && !ed.password);
  add("copy", selected && !ed.password);
  add("paste", true);
  add("delete", selected);
  out.push_back(menuItem{});
  add("selectAll", ed.length() > 0);
  return out;
}

void editMenu::step(int dir) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return;
  int at = hi;
  // With nothing highlighted, starting just outside the list makes the first step land on the
  // first or last item.
  if (at < 0) at = dir > 0 ? -1 : n;
  for (int k = 0; k < n; ++k) {
    // C++ % keeps the sign of the dividend, so n is added back. Example: n=5, at=0, dir=-1 gives
    // 4. If every item is a separator, hi stays as it was.
    at = ((at + dir) % n + n) % n;
    if (!items[static_cast<size_t>(at)].separator()) {
      hi = at;
      return;
    }
  }
}

bool menuPointerDown(engine& rt, const platform::SurfaceEvent& ev) {
  editMenu& m = menuOf(rt);
  const float x = static_cast<float>(ev.X), y = static_cast<float>(ev.Y);
  if (m.open && m.panel != 0) {
    // A press outside the shown panel closes the menu and goes on as usual.
    const std::vector<uint64_t> chain = rt.hitChain(x, y);
    // The press is not taken; it still goes on to the elements below.
    if (std::find(chain.begin(), chain.end(), m.panel) == chain.end()) {
      m.close();
      rt.requestFrame();
    }
  }
  // Only button 1 goes on to request a menu.
  if (ev.Button != 1) return false;
  rt.input.buttons = static_cast<uint8_t>(rt.input.buttons | 2u);
  // The first enabled element that is selectable, focusable or an input.
  for (uint64_t id : rt.hitChain(x, y)) {
    state* st = rt.stateOf(id);
    if (st == nullptr || (st->props & kMenuTarget) == 0) continue;
    // A disabled candidate is skipped and its ancestors are tried instead.
    if ((st->props & PropDisabled) != 0) continue;
    // Only an element with an editor has a menu; on any other the press
    // goes on as usual, so the view still sees its right click.
    if (!st->edit) return false;
    if (st->textScope != 0) {
      // Elements with a text scope hand the press to scopeSecondaryPress.
      scopeSecondaryPress(rt, st, x, y);
    } else {
      editor& ed = *st->edit;
      rt.focused = id;
      rt.focusVisible = false;
      ed.blinkStart = rt.h->now();
      // y picks the line of a multi-line (selectable) text.
      const int32_t pos =
          std::clamp(ed.line.hit(ed.textX(x - st->x), ed.textY(y - st->y)), 0, ed.length());
      // A press inside the current selection keeps it, so copy and cut act on it. With a selection
      // of 3..8, a press at 5 keeps it and a press at 10 collapses it to 10.
      if (!ed.hasSelection() || pos < ed.selStart() || pos > ed.selEnd()) {
        ed.commitComposition(rt.h->now());
        ed.select(pos, pos);
      }
    }
    // The menu is asked for on the matching release, not on the press.
    m.release = id;
    rt.setPointer(x, y, true);
    rt.requestFrame();
    return true;
  }
  return false;
}

bool menuPointerUp(engine& rt, int button, bool cancel) {
  editMenu& m = menuOf(rt);
  if (m.release == 0) return false;
  // A cancelled press drops the pending request without opening anything.
  if (cancel) {
    m.release = 0;
    return false;
  }
  // Other buttons leave the pending request in place.
  if (button != 1) return false;
  const uint64_t id = m.release;
  m.release = 0;
  // If an element holds the press, the request is dropped and no menu opens.
  if (rt.pressedId != 0) return false;
  ask(rt, id, rt.pointerX, rt.pointerY, false);
  return true;
}

bool menuKey(engine& rt, const platform::SurfaceEvent& ev) {
  editMenu& m = menuOf(rt);
  const uint16_t k = ev.Key;
  // Navigation keys apply only while the drawn panel has focus; other keys are left to the usual
  // handlers.
  if (m.open && m.panel != 0 && rt.focused == m.panel) {
    switch (k) {
      case key::kKeyArrowDown:
        m.step(1);
        break;
      case key::kKeyArrowUp:
        m.step(-1);
        break;
      case key::kKeyHome:
        // Clearing hi makes step start from outside the list, so Home lands on the first
        // non-separator item and End on the last.
        m.hi = -1;
        m.step(1);
        break;
      case key::kKeyEnd:
        m.hi = -1;
        m.step(-1);
        break;
      case key::kKeyEnter:
      case key::kKeyNumpadEnter:
      case key::kKeySpace:
        // The choice is applied by buildEditMenu in the next pass, like a click.
        m.activate = m.hi;
        break;
      case key::kKeyEscape:
      case key::kKeyTab:
        // Escape and Tab return focus to the element before closing the menu.
        rt.focused = m.id;
        m.close();
        break;
      default:
        return false;
    }
    rt.requestFrame();
    return true;
  }
  const bool opens =
      (k == key::kKeyContextMenu && ev.Mods == 0) || (k == key::kKeyF1 + 9 && ev.Mods == kModShift);
  if (!opens) return false;
  state* st = rt.stateOf(rt.focused);
  if (st == nullptr || !st->edit || (st->props & PropDisabled) != 0) return false;
  const editor& ed = *st->edit;
  const editLine& l = ed.line;
  // The keyboard menu is placed under the caret: its x in the line minus the scroll offset, and
  // its y at the bottom of the line.
  ask(rt, st->id, st->x + l.originX + l.caretX(ed.displayCaret()) - l.scrollX,
      st->y + l.originY + l.height, true);
  return true;
}

bool menuText(engine& rt, const platform::SurfaceEvent& ev) {
  editMenu& m = menuOf(rt);
  if (!m.open || m.panel == 0 || rt.focused != m.panel) return false;
  // While the panel is focused, every non-text event is taken too, so it does not reach the input.
  if (ev.Kind != platform::SurfaceEventKind::kTextInsert || ev.Text.empty()) return true;
  // The next item whose label starts with the typed text, without case.
  const int n = static_cast<int>(m.items.size());
  for (int k = 1; k <= n; ++k) {
    // The search starts after the highlight and wraps. With hi=2 of 7 items it visits
    // 3,4,5,6,0,1,2, so typing the same letter again cycles through the matching labels.
    const int at = ((m.hi < 0 ? -1 : m.hi) + k) % n;
    const menuItem& it = m.items[static_cast<size_t>(at)];
    if (it.separator() || it.label.size() < ev.Text.size()) continue;
    if (base::EqualFold(std::string_view(it.label).substr(0, ev.Text.size()), ev.Text)) {
      m.hi = at;
      break;
    }
  }
  rt.requestFrame();
  return true;
}

void buildEditMenu(engine& rt) {
  editMenu& m = menuOf(rt);
  // A fresh request is resolved before the open menu is checked or built.
  if (m.asked != 0) resolve(rt);
  if (!m.open) return;
  // 1. The element must be built, shown and enabled in this pass.
  state* st = targetOf(rt, m.id);
  if (st == nullptr || st->seen != rt.frame || st->pass != rt.pass || st->n == nullptr ||
      rt.disabled(st->n)) {
    m.close();
    return;
  }
  // A hidden ancestor hides the element, so the menu closes.
  for (const node* a = st->n; a != nullptr; a = a->parent) {
    if (a->ls.hidden) {
      m.close();
      return;
    }
  }
  // Clicks of the last pass (pointer or Enter) choose an item.
  for (size_t i = 0; i < m.itemIds.size(); ++i) {
    state* item = rt.stateOf(m.itemIds[i]);
    if (item != nullptr && item->clicks > 0) {
      item->clicks = 0;
      // If several items were clicked, the last one in list order wins; the counts are reset so
      // they act only once.
      m.activate = static_cast<int>(i);
    }
  }
  // 2. The items.
  m.items = EditItems(*st->edit, false, rt.h->locale());
  if (m.activate >= 0) {
    const auto chosen = static_cast<size_t>(m.activate);
    m.activate = -1;
    if (chosen < m.items.size() && m.items[chosen].enabled) {
      // choose closes the menu, so no panel is built in this pass.
      choose(rt, chosen);
      return;
    }
  }
  if (m.first) {
    m.first = false;
    m.hi = -1;
    m.step(1);
  }

  buildPass& b = rt.build;
  node* parent = b.parent;
  const bool inView = b.inView;
  // The panel is built under the root rather than wherever the view left the build; the previous
  // parent and view flag are restored at the end.
  b.parent = b.root;
  b.inView = true;
  b.hasKey = false;
  const Theme& t = *b.theme;
  const float s = t.spacing();
  Context& c = rt.ctx;
  // 3. The panel, attached at the request position.
  c.Key("weft-edit-menu");
  Element panel = Box(c);
  node* pn = panel.resolve();
  panel.Absolute()
      .MinWidth(45 * s)
      .Padding(s)
      .Radius(t.Radius + 2)
      .Background(t.Background)
      .Border(1, t.Border)
      .Shadow(0, 6, 20, 0, RGBA(0, 0, 0, 0x2e))
      .Role(Role::Menu);
  // The panel can take focus for keyboard navigation, but it shows no focus ring and is not a Tab
  // stop.
  pn->props |= PropFocusable | PropNoFocusRing | PropNoTabStop;
  nodeExtras& x = pn->editExtras();
  x.widget = "PopoverMenu";
  x.attach.on = true;
  x.attach.anchor = Rect{st->x + m.dx, st->y + m.dy, 0, 0};
  m.panel = pn->id;
  // Focus moves to the panel only in the frame it opened; after that, focus is left wherever it
  // went.
  if (m.opened == rt.frame) rt.focused = m.panel;
  // Separators keep id 0 in itemIds.
  m.itemIds.assign(m.items.size(), 0);
  // Pointer hover moves the highlight only once the pointer has left the point recorded at opening
  // or at the last hover highlight. A pointer resting there does not override a keyboard
  // highlight.
  const bool moved = rt.pointerX != m.pointerX || rt.pointerY != m.pointerY;
  panel.Children([&] {
    for (size_t i = 0; i < m.items.size(); ++i) {
      const menuItem& it = m.items[i];
      c.Key(static_cast<int>(i));
      if (it.separator()) {
        Box(c).Height(1).Background(t.Border).Margin(s, 2 * s).Shrink(0);
        continue;
      }
      Element row = Row(c);
      row.AlignItems(Align::Center)
          .Gap(2 * s)
          .Padding(1.5f * s, 2 * s)
          .Radius(t.Radius)
          .Shrink(0)
          .Role(Role::MenuItem)
          .Label(it.label);
      // Calling Clicked makes the row a hit target, so its clicks are counted for the next pass.
      row.Clicked();  // a hit target
      node* rn = row.resolve();
      m.itemIds[i] = rn->id;
      // An item under a pointer that moved since the menu opened (or since
      // the last hover highlight) becomes highlighted.
      if (moved && rt.pointerInside &&
          std::find(rt.hover.begin(), rt.hover.end(), rn->id) != rt.hover.end()) {
        m.hi = static_cast<int>(i);
        m.pointerX = rt.pointerX;
        m.pointerY = rt.pointerY;
        rt.focused = m.panel;
      }
      const bool lit = m.hi == static_cast<int>(i);
      Color fg = it.enabled ? t.Text : t.TextMuted;
      // A highlighted disabled item gets only the hover background and keeps its muted text.
      if (lit && it.enabled) {
        row.Background(t.Accent);
        fg = t.AccentText;
      } else if (lit) {
        row.Background(t.SurfaceHover);
      }
      row.Children([&] {
        Column(c).Grow(1).Basis(0).MinWidth(0).Children(
            [&] { Text(c, it.label).TextColor(fg).MaxLines(1); });
      });
    }
  });
  b.parent = parent;
  b.inView = inView;
}

}  // namespace weft::ui
