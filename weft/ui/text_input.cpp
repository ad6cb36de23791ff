/*
 * Connects text inputs and selectable texts to their editors. Key, text and pointer events from
 * the platform are queued on, or passed to, the focused element's editor. buildTextInput keeps the
 * editor in step with the program's string and schedules applyEditor to run after the build.
 * layoutTextInputs shapes each laid-out input as one line and tells the host where the focused
 * caret and selection are. A text the user edited stays pending in editorText until the value
 * input writes it back in the next pass, and presses and drags go to a scope selection first when
 * it takes them.
 */
#include "weft/ui/text_input.h"

#include <algorithm>

#include "base/utf.h"
#include "weft/internal/platform/keys.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

using K = platform::SurfaceEventKind;

// The content box's offset and size inside the element.
struct inner {
  float x, y, w, h;
};

// Width and height are clamped at zero when border and padding exceed the element's size.
inner contentOf(const node* n) {
  const auto& b = n->ls.border;
  const auto& p = n->ls.pad;
  return inner{b[Left] + p[Left], b[Top] + p[Top],
               std::max(n->w - b[Left] - b[Right] - p[Left] - p[Right], 0.f),
               std::max(n->h - b[Top] - b[Bottom] - p[Top] - p[Bottom], 0.f)};
}

// The focused text input or selectable text with an editor, or null.
state* focusedInput(engine& rt) {
  // Needs both an editor and the TextInput or Selectable bit, so a focused button gives null and
  // its keys are not taken here.
  state* st = rt.stateOf(rt.focused);
  if (st == nullptr || !st->edit || (st->props & (PropTextInput | PropSelectable)) == 0) {
    return nullptr;
  }
  return st;
}

void shapeLine(engine& rt, node* n, editor& ed, bool focused) {
  const inner c = contentOf(n);
  // The buffer's own text unless a composition or a password changes it.
  std::string composed;
  std::string_view utf8 = ed.text();
  int32_t runes = ed.length();
  // A composition or a password shows displayRunes instead of the buffer, so runes counts the
  // shown runes.
  if (!ed.composition().empty() || ed.password) {
    const std::u32string shown = ed.displayRunes();
    for (char32_t r : shown) base::AppendUtf8(composed, r);
    utf8 = composed;
    runes = static_cast<int32_t>(shown.size());
  }
  // An empty line is shaped as one space so it still has a height.
  const TextParams p = inputTextParams(rt, n, utf8.empty() ? std::string_view(" ") : utf8);
  editLine& l = ed.line;
  rt.text->Layout(p, l.shaped);
  l.runes = runes;
  // The placeholder space's width is dropped, so an empty field counts as zero wide for alignment
  // and caret scrolling.
  const float textW = utf8.empty() ? 0.f : l.shaped.Width;
  if (utf8.empty()) l.shaped.Width = 0;
  l.height = l.shaped.Lines > 0 ? l.shaped.FirstHeight : l.shaped.Height;
  l.contentW = c.w;
  l.originX = c.x;
  // Centred vertically: a 30-pixel content box with a 14-pixel line puts originY at c.y + 8.
  l.originY = c.y + std::max((c.h - l.height) / 2, 0.f);
  // A text narrower than the box follows the text alignment.
  const float e = c.w - textW - 1;
  const auto align = static_cast<TextAlign>(n->ts.align);
  if (e > 0) {
    if (align == TextAlign::Center) {
      l.originX += e / 2;
    } else if ((align == TextAlign::End) != n->ls.rtl()) {
      l.originX += e;
    }
  }
  ed.scrollToCaret(focused, textW, n->ls.rtl());
}

}  // namespace

// Always one line with no wrapping; the family index selects from the runtime's family table.
TextParams inputTextParams(const engine& rt, const node* n, std::string_view text) {
  TextParams p;
  p.Text = text;
  p.Style.Family = rt.families[n->ts.family];
  p.Style.Size = n->ts.size;
  p.Style.Weight = n->ts.weight;
  p.Style.Italic = n->ts.italic;
  p.Style.LineHeight = n->ts.lineHeight;
  p.Style.LetterSpacing = n->ts.letterSpacing;
  p.MaxLines = 1;
  p.NoWrap = true;
  p.RTL = n->ls.rtl();
  return p;
}

bool selectionShown(const engine& rt, uint64_t id) {
  const editMenu& m = *rt.editing->menu;
  // The selection stays visible while the edit menu is open for this element, even though the
  // element has lost focus.
  return rt.windowFocused && (rt.focused == id || (m.open && m.id == id));
}

editRuntime::editRuntime() : menu(std::make_unique<editMenu>()) {}
editRuntime::~editRuntime() = default;

editor& editorOf(state* st) {
  // The editor is made on first use, and later calls return the same one.
  if (!st->edit) st->edit = std::make_shared<editor>();
  return *st->edit;
}

// Applies the editor's queue once the element's modifiers are known (so a
// Disabled set in this pass counts), and leaves a changed text pending for
// the value input, which writes it back in the next pass.
static void applyEditor(engine& rt, node* n) {
  state* st = n->st;
  editor& ed = *st->edit;
  const bool focused = rt.focused == n->id && rt.windowFocused;
  // A disabled element drops its queued events instead of applying them.
  if (rt.disabled(n)) {
    ed.drop();
  } else if (focused || ed.queued()) {
    hostClipboard clip(rt.h);
    const editor::result r = ed.apply(clip, rt.build.now);
    if (r.submitted) st->submitted = true;
    if (r.moved || r.changed) ed.blinkStart = rt.build.now;
  }
  // Runs past this point only once per editor change, because shownVersion catches up.
  if (ed.version() == ed.shownVersion) return;
  ed.shownVersion = ed.version();
  st->editorText = ed.text();
  // Without a bound string, an edit is never pending.
  st->editPending = st->stringValue != nullptr && *st->stringValue != st->editorText;
  if (!st->editPending) return;
  // Another pass writes the text back and shows it as changed.
  rt.consumed = true;
  if (rt.pass >= 2) rt.wakeAt(rt.build.now);
}

void buildTextInput(engine& rt, node* n, const std::string* value) {
  state* st = n->st;
  const bool fresh = !st->edit;
  editor& ed = editorOf(st);
  if (fresh) {
    ed.setText(value != nullptr ? *value : std::string());
    ed.shownVersion = ed.version();
    st->editorText = ed.text();
  } else if (value != nullptr && !st->editPending && *value != ed.text()) {
    ed.setText(*value);  // the program changed the string
    ed.shownVersion = ed.version();
    st->editorText = ed.text();
  }
  ed.resetOptions();
  const bool focused = rt.focused == n->id && rt.windowFocused;
  // Losing focus cancels any composition and ends a drag.
  if (!focused) {
    ed.cancelComposition();
    ed.release();
  } else if (!ed.wasFocused) {
    ed.blinkStart = rt.build.now;
  }
  ed.wasFocused = focused;
  // applyEditor is deferred until the element's modifiers are known, and is scheduled only when
  // there is something to apply or show.
  if (focused || ed.queued() || ed.version() != ed.shownVersion) {
    engine* r = &rt;
    rt.build.afterBuild.push_back([r, n] { applyEditor(*r, n); });
  }
}

void layoutTextInputs(engine& rt) {
  TextInputInfo info;
  for (state* st : rt.built) {
    node* n = st->n;
    // Skips states whose node is gone, belongs to another state, is not a laid-out TextInput, or
    // has no editor.
    if (!st->edit || n == nullptr || n->st != st || n->ls.kind != Kind::TextInput || !n->laidOut) {
      continue;
    }
    editor& ed = *st->edit;
    const bool focused = rt.focused == st->id && rt.windowFocused;
    shapeLine(rt, n, ed, focused);
    if (focused && ed.dragging()) {
      // Dragging past an edge keeps frames coming so the field scrolls.
      const float before = ed.line.scrollX;
      // Re-dragging at the current pointer lets the field scroll under a still pointer;
      // markAnimating keeps frames coming while scrollX moves.
      ed.drag(rt.pointerX - n->x, rt.pointerY - n->y);
      ed.scrollToCaret(true, ed.line.shaped.Width, n->ls.rtl());
      if (ed.line.scrollX != before) rt.markAnimating();
    }
    if (focused) {
      const editLine& l = ed.line;
      info.Active = true;
      info.AcceptsIME = !ed.readOnly;
      info.X = n->x + l.originX + l.caretX(ed.displayCaret()) - l.scrollX;
      info.Y = n->y + l.originY;
      info.W = l.caretWidth;
      info.H = l.height;
      info.SelectionStart = ed.selStart();
      info.SelectionEnd = ed.selEnd();
      info.Client = st->id;
      if (!ed.password) info.Text = ed.text();  // a password is never handed out
    }
  }
  editRuntime& e = *rt.editing;
  // The host is told only when the info changes, and always on the first call; an inactive info is
  // sent once no input is focused.
  if (e.told && info == e.sent) return;
  e.told = true;
  e.sent = info;
  rt.h->setTextInput(info);
}

bool textInputKey(engine& rt, const platform::SurfaceEvent& ev) {
  state* st = focusedInput(rt);
  // Keys the editor handles count as consumed even when disabled, but they are queued only when
  // enabled.
  if (st == nullptr || !rt.windowFocused || !editor::handles(ev.Key, ev.Mods)) return false;
  if ((st->props & PropDisabled) == 0) {
    editEvent e;
    e.kind = editEvent::Kind::Key;
    e.key = ev.Key;
    e.mods = ev.Mods;
    e.repeat = ev.Repeat;
    st->edit->queue(std::move(e));
  }
  rt.requestFrame();
  return true;
}

bool textInputEvent(engine& rt, const platform::SurfaceEvent& ev) {
  state* st = focusedInput(rt);
  if (st == nullptr || (st->props & PropDisabled) != 0) return false;
  editEvent e;
  // Only insert, composition and edit-command events are taken; others return false so they go
  // elsewhere.
  switch (ev.Kind) {
    case K::kTextInsert:
      e.kind = editEvent::Kind::Insert;
      break;
    case K::kComposition:
      e.kind = editEvent::Kind::Compose;
      e.caret = ev.Caret;
      break;
    case K::kEditCommand:
      e.kind = editEvent::Kind::Command;
      break;
    default:
      return false;
  }
  e.text = ev.Text;
  e.replace = ev.Replace;
  e.from = ev.From;
  e.to = ev.To;
  st->edit->queue(std::move(e));
  rt.requestFrame();
  return true;
}

void textInputPress(engine& rt, state* st, float x, float y, int clicks, uint8_t mods) {
  if (scopePress(rt, st, x, y, clicks, mods)) return;
  if (!st->edit || (st->props & PropDisabled) != 0) return;
  editor& ed = *st->edit;
  // Press coordinates are made element-local; Shift extends the selection.
  ed.press(x - st->x, y - st->y, clicks, (mods & platform::kModShift) != 0, rt.h->now());
  ed.blinkStart = rt.h->now();
}

void textInputDrag(engine& rt, float x, float y) {
  // An active scope drag takes precedence over the pressed element's own editor.
  if (rt.editing->selection.dragging) {
    scopeDrag(rt, x, y);
    rt.requestFrame();
    return;
  }
  state* st = rt.stateOf(rt.pressedId);
  if (st == nullptr || !st->edit || !st->edit->dragging()) return;
  st->edit->drag(x - st->x, y - st->y);
  rt.requestFrame();
}

void textInputRelease(engine& rt, state* st) {
  // Scope dragging ends on any release, even when no element is given.
  rt.editing->selection.dragging = false;
  if (st != nullptr && st->edit) st->edit->release();
}

}  // namespace weft::ui
