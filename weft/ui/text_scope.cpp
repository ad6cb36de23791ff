/*
 * Keeps one selection that runs across the selectable texts sharing a scope, the nearest
 * selectable non-text ancestor that findTextScope finds. syncTextSelection rebuilds the frame's
 * list of selectable texts in tree order and copies the shared textSelection, whose ends are (text
 * id, position) points, onto each text's own editor. Presses, drags and keys move those two
 * points, and copying joins the selected pieces. Everything goes through rt.editing: its selection
 * is the one shared state, and its texts list is what every index and tree-order comparison here
 * is taken from, so results follow the list built by the last sync.
 */
#include "weft/ui/text_scope.h"

#include <algorithm>
#include <limits>

#include "base/utf.h"
#include "weft/internal/platform/keys.h"
#include "weft/internal/text/layout.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

namespace key = platform;
// A node that takes input itself belongs to no scope.
constexpr uint32_t kOwnInput = PropClickable | PropHoverTracked | PropTextInput;
// Ancestors that take input or focus end the search for a scope, so a selectable container beyond
// them is not used.
constexpr uint32_t kEndsWalk = kOwnInput | PropFocusable;

textSelection& selOf(engine& rt) { return rt.editing->selection; }
const textSelection& selOf(const engine& rt) { return rt.editing->selection; }

// The scoped text's state with an editor, when it is in this frame's list.
state* scopedText(const engine& rt, uint64_t id) {
  const auto& t = rt.editing->texts;
  if (std::find(t.begin(), t.end(), id) == t.end()) return nullptr;
  state* st = rt.stateOf(id);
  return st != nullptr && st->edit && st->textScope != 0 ? st : nullptr;
}

// -1 when the text is not listed; callers compare these indices to get tree order.
int indexOf(const engine& rt, uint64_t id) {
  const auto& t = rt.editing->texts;
  const auto it = std::find(t.begin(), t.end(), id);
  return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

// The scope's texts in tree order.
std::vector<state*> textsOf(const engine& rt, uint64_t scope) {
  std::vector<state*> out;
  for (uint64_t id : rt.editing->texts) {
    state* st = rt.stateOf(id);
    if (st != nullptr && st->edit && st->textScope == scope) out.push_back(st);
  }
  return out;
}

// The selection's bounds in tree order, then by position.
std::pair<textPoint, textPoint> ordered(const engine& rt, const textSelection& s) {
  const int a = indexOf(rt, s.anchor.text), c = indexOf(rt, s.caret.text);
  if (a < c || (a == c && s.anchor.pos <= s.caret.pos)) return {s.anchor, s.caret};
  return {s.caret, s.anchor};
}

// Null when the editor's line has no native layout or no lines, so callers fall back to the
// single-line hit test or skip the text.
const text::Layout* linesOf(const editor& ed) {
  const text::Layout* l = TextSystemMeasurer::NativeLayout(ed.line.shaped);
  return l != nullptr && !l->Lines.empty() ? l : nullptr;
}

// The position at a window point in a text: 0 above its first line, its
// length at or below the bottom of its last line.
int32_t positionIn(const state* st, float x, float y) {
  const editor& ed = *st->edit;
  const float ty = ed.textY(y - st->y);
  if (const text::Layout* l = linesOf(ed); l != nullptr) {
    if (ty < l->Lines.front().Y) return 0;
    const text::Line& last = l->Lines.back();
    if (ty >= last.Y + last.Height) return ed.length();
  }
  return std::clamp(ed.line.hit(ed.textX(x - st->x), ty), 0, ed.length());
}

// Squared distance from a point to a rectangle, 0 inside it; e.g. point (4, 30) against x 10..50,
// y 0..20 gives 6² + 10² = 136.
float distance2(float x, float y, float x0, float y0, float x1, float y1) {
  const float dx = x < x0 ? x0 - x : (x > x1 ? x - x1 : 0);
  const float dy = y < y0 ? y0 - y : (y > y1 ? y - y1 : 0);
  return dx * dx + dy * dy;
}

// The position under the pointer within a scope: the text under it, or the
// text whose laid-out line is nearest (earlier texts and lines win ties).
bool pointAt(const engine& rt, uint64_t scope, float x, float y, textPoint& out) {
  // Only a text of the same scope that is not disabled counts; the first one found in the hit
  // chain wins.
  for (uint64_t id : rt.hitChain(x, y)) {
    state* st = scopedText(rt, id);
    if (st == nullptr || st->textScope != scope || (st->props & PropDisabled) != 0) continue;
    out = {id, positionIn(st, x, y)};
    return true;
  }
  // No text under the pointer: each laid-out line's box, clipped to its element, is measured, and
  // the strict comparison keeps the earlier text or line on a tie.
  float best = std::numeric_limits<float>::infinity();
  const state* found = nullptr;
  for (const state* st : textsOf(rt, scope)) {
    if (st->w <= 0 || st->h <= 0 || (st->props & PropDisabled) != 0) continue;
    const editor& ed = *st->edit;
    const text::Layout* l = linesOf(ed);
    if (l == nullptr) continue;
    for (const text::Line& line : l->Lines) {
      const float ox = st->x + ed.line.originX, oy = st->y + ed.line.originY;
      const float x0 = std::max(ox + line.X, st->x), y0 = std::max(oy + line.Y, st->y);
      const float x1 = std::min(ox + line.X + line.Width, st->x + st->w);
      const float y1 = std::min(oy + line.Y + line.Height, st->y + st->h);
      // The max calls keep the rectangle from inverting when clipping leaves a line outside its
      // element.
      const float d = distance2(x, y, x0, y0, std::max(x0, x1), std::max(y0, y1));
      if (d < best) {
        best = d;
        found = st;
      }
    }
  }
  if (found == nullptr) return false;
  out = {found->id, positionIn(found, x, y)};
  return true;
}

// The paragraph (between line feeds) around a position.
std::pair<int32_t, int32_t> paragraphAt(const editor& ed, int32_t pos) {
  const std::u32string& r = ed.runes();
  int32_t from = std::clamp(pos, 0, ed.length()), to = from;
  while (from > 0 && r[from - 1] != U'\n') --from;
  while (to < ed.length() && r[to] != U'\n') ++to;
  return {from, to};
}

// The unit's range around a point.
std::pair<textPoint, textPoint> unitAt(const engine& rt, int unit, textPoint p) {
  const state* st = rt.stateOf(p.text);
  if (unit == 1 || st == nullptr || !st->edit) return {p, p};
  const auto [from, to] = unit == 2 ? st->edit->wordAt(p.pos) : paragraphAt(*st->edit, p.pos);
  return {textPoint{p.text, from}, textPoint{p.text, to}};
}

// Whether a comes before b in the frame's texts.
bool before(const engine& rt, textPoint a, textPoint b) {
  const int ia = indexOf(rt, a.text), ib = indexOf(rt, b.text);
  return ia < ib || (ia == ib && a.pos < b.pos);
}

// The anchor goes to the start of the first text and the caret to the end of the last; with no
// texts nothing changes.
void selectWhole(engine& rt, uint64_t scope) {
  const std::vector<state*> all = textsOf(rt, scope);
  if (all.empty()) return;
  textSelection& s = selOf(rt);
  s.scope = scope;
  s.anchor = {all.front()->id, 0};
  s.caret = {all.back()->id, all.back()->edit->length()};
  s.hasDesired = false;
}

// Up and Down: one line, keeping the window x of the first vertical move.
textPoint vertical(engine& rt, const std::vector<state*>& all, textPoint c, int dir) {
  textSelection& s = selOf(rt);
  auto at = std::find_if(all.begin(), all.end(), [&](const state* t) { return t->id == c.text; });
  if (at == all.end()) return c;
  const state* st = *at;
  const editor& ed = *st->edit;
  const text::Layout* l = linesOf(ed);
  if (l == nullptr) return c;
  size_t line = l->LineOf(text::CaretPosition{c.pos, text::Affinity::kDownstream});
  if (!s.hasDesired) {
    s.desiredX = st->x + ed.line.originX + l->CaretAt(c.pos, text::Affinity::kDownstream).X;
    s.hasDesired = true;
  }
  // The text and line to land on.
  if (dir < 0 && line == 0) {
    if (at == all.begin()) return {st->id, 0};
    st = *--at;
    l = linesOf(*st->edit);
    if (l == nullptr) return {st->id, st->edit->length()};
    line = l->Lines.size() - 1;
  } else if (dir > 0 && line + 1 >= l->Lines.size()) {
    if (at + 1 == all.end()) return {st->id, ed.length()};
    st = *++at;
    l = linesOf(*st->edit);
    if (l == nullptr) return {st->id, 0};
    line = 0;
  } else {
    line = dir < 0 ? line - 1 : line + 1;
  }
  const text::Line& target = l->Lines[line];
  const float x = s.desiredX - st->x - st->edit->line.originX;
  const int32_t pos = l->PositionAt(x, target.Y + target.Height / 2).Index;
  return {st->id, std::clamp(pos, 0, st->edit->length())};
}

// One key of a focused scoped text.
void scopeKey(engine& rt, state* focused, const editEvent& ev) {
  textSelection& s = selOf(rt);
  const uint64_t scope = focused->textScope;
  const bool primary = (ev.mods & key::kModControl) != 0;
  const bool shift = (ev.mods & key::kModShift) != 0;
  if (primary && ev.key == key::kKeyA) {
    selectWhole(rt, scope);
    return;
  }
  if (primary && ev.key == key::kKeyA + ('C' - 'A')) {
    scopeCopy(rt);
    return;
  }
  // A selection of another scope, or one whose caret text is gone, restarts at the focused text's
  // own caret.
  if (s.scope != scope || scopedText(rt, s.caret.text) == nullptr) {
    s = textSelection{};
    s.scope = scope;
    s.anchor = s.caret = {focused->id, focused->edit->caret()};
  }
  const std::vector<state*> all = textsOf(rt, scope);
  if (all.empty()) return;
  textPoint c = s.caret;
  const state* ct = scopedText(rt, c.text);
  const bool vert = ev.key == key::kKeyArrowUp || ev.key == key::kKeyArrowDown;
  if (primary && ev.key == key::kKeyHome) {
    c = {all.front()->id, 0};
  } else if (primary && ev.key == key::kKeyEnd) {
    c = {all.back()->id, all.back()->edit->length()};
  } else if (vert) {
    c = vertical(rt, all, c, ev.key == key::kKeyArrowUp ? -1 : 1);
  } else if (ev.key == key::kKeyArrowLeft && c.pos == 0 && ct != nullptr && ct != all.front()) {
    const state* prev = all.front();
    for (size_t i = 1; i < all.size(); ++i) {
      if (all[i] == ct) prev = all[i - 1];
    }
    c = {prev->id, prev->edit->length()};
  } else if (ev.key == key::kKeyArrowRight && ct != nullptr && c.pos == ct->edit->length() &&
             ct != all.back()) {
    const state* next = all.back();
    for (size_t i = 0; i + 1 < all.size(); ++i) {
      if (all[i] == ct) next = all[i + 1];
    }
    c = {next->id, 0};
  } else if (ct != nullptr && editor::handles(ev.key, ev.mods)) {
    // Within the text: its editor moves the caret (edits are ignored).
    editor& ed = *ct->edit;
    // The editor is collapsed to the scope caret first, so its key handling moves from there; its
    // result is discarded and only the new caret is kept.
    ed.select(c.pos, c.pos);
    hostClipboard clip(rt.h);
    editor::result r;
    ed.key(ev.key, ev.mods, clip, rt.h->now(), r);
    c.pos = ed.caret();
  }
  // Any key other than Up or Down forgets the remembered column.
  if (!vert) s.hasDesired = false;
  s.caret = c;
  // Without Shift the selection collapses to the caret.
  if (!shift) s.anchor = c;
}

}  // namespace

// The walk stops at the first focusable or input-taking ancestor, and a selectable ancestor that
// is itself a text is passed over.
uint64_t findTextScope(const node* n) {
  if (n->has(kOwnInput)) return 0;
  for (const node* p = n->parent; p != nullptr; p = p->parent) {
    if (p->has(kEndsWalk)) return 0;
    if (p->has(PropSelectable) && p->ls.kind != Kind::Text) return p->id;
  }
  return 0;
}

// Clears the selection when the text is one of its ends or lies between them in list order;
// unlisted texts (index -1) count only as ends.
void textLeftSelection(engine& rt, uint64_t scope, uint64_t text) {
  textSelection& s = selOf(rt);
  if (s.scope == 0 || s.scope != scope) return;
  const int i = indexOf(rt, text);
  const int a = indexOf(rt, s.anchor.text), c = indexOf(rt, s.caret.text);
  const bool inside = text == s.anchor.text || text == s.caret.text ||
                      (i >= 0 && a >= 0 && c >= 0 && i >= std::min(a, c) && i <= std::max(a, c));
  if (inside) s = textSelection{};
}

// A text is listed only when its node is current for its state, selectable, laid out, enabled and
// has an editor, and no ancestor is a text, hidden or marked PropNoInput.
void syncTextSelection(engine& rt) {
  std::vector<uint64_t>& texts = rt.editing->texts;
  texts.clear();
  for (state* st : rt.built) {
    const node* n = st->n;
    if (n == nullptr || n->st != st || n->ls.kind != Kind::Text || !st->edit ||
        !n->has(PropSelectable) || !n->laidOut || rt.disabled(n)) {
      continue;
    }
    bool skip = false;
    for (const node* p = n->parent; p != nullptr && !skip; p = p->parent) {
      skip = p->ls.kind == Kind::Text || p->ls.hidden || p->has(PropNoInput);
    }
    if (!skip) texts.push_back(st->id);
  }
  textSelection& s = selOf(rt);
  // Each scoped editor is collapsed to its caret, so only the parts set below show a selection.
  for (uint64_t id : texts) {
    state* st = rt.stateOf(id);
    if (st->textScope != 0) st->edit->select(st->edit->caret(), st->edit->caret());
  }
  if (s.scope == 0) return;
  // An end whose text left the list drops the whole selection.
  if (scopedText(rt, s.anchor.text) == nullptr || scopedText(rt, s.caret.text) == nullptr) {
    s = textSelection{};
    return;
  }
  // While a drag is held the pointer is applied again, so the selection follows texts that moved
  // in this layout.
  if (s.dragging && rt.pressedId != 0) scopeDrag(rt, rt.pointerX, rt.pointerY);
  const auto [from, to] = ordered(rt, s);
  const int i0 = indexOf(rt, from.text), i1 = indexOf(rt, to.text);
  // Texts between the ends that belong to another scope keep their collapsed editors; stored
  // positions are clamped to the current lengths.
  for (int i = i0; i <= i1; ++i) {
    state* st = rt.stateOf(texts[static_cast<size_t>(i)]);
    if (st->textScope != s.scope) continue;
    editor& ed = *st->edit;
    const int32_t a = i == i0 ? std::min(from.pos, ed.length()) : 0;
    const int32_t b = i == i1 ? std::min(to.pos, ed.length()) : ed.length();
    // The caret's text keeps the caret on its side of the part.
    if (st->id == s.caret.text && s.caret == from) {
      ed.select(b, a);
    } else {
      ed.select(a, b);
    }
  }
}

// A scoped text shows the selection only in a focused window, when its scope holds it, and when
// the focused element or the open menu's element is an enabled member of the same scope.
bool textSelectionShown(const engine& rt, const state* st) {
  if (st->textScope == 0) return selectionShown(rt, st->id);
  const textSelection& s = selOf(rt);
  if (!rt.windowFocused || s.scope != st->textScope) return false;
  const editMenu& m = *rt.editing->menu;
  for (uint64_t id : {rt.focused, m.open ? m.id : uint64_t{0}}) {
    const state* f = rt.stateOf(id);
    if (f != nullptr && f->textScope == st->textScope && (f->props & PropDisabled) == 0) {
      return true;
    }
  }
  return false;
}

// Answers whether the press went to a scope. A selectable element without an editor and without a
// scope acts as its own scope. A press on a disabled element is taken but does nothing, and one
// that finds no text clears this scope's selection.
bool scopePress(engine& rt, state* st, float x, float y, int clicks, uint8_t mods) {
  uint64_t scope = st->textScope;
  if (scope == 0 && !st->edit && (st->props & PropSelectable) != 0) scope = st->id;
  if (scope == 0) return false;
  if ((st->props & PropDisabled) != 0) return true;
  textSelection& s = selOf(rt);
  textPoint p;
  if (!pointAt(rt, scope, x, y, p)) {
    if (s.scope == scope) s = textSelection{};
    return true;
  }
  // Shift extends from the old anchor only when that anchor's text is still listed.
  const bool keep =
      (mods & key::kModShift) != 0 && s.scope == scope && scopedText(rt, s.anchor.text) != nullptr;
  if (!keep) {
    s = textSelection{};
    s.scope = scope;
    s.anchor = p;
  }
  s.caret = p;
  s.unit = std::clamp(clicks, 1, 3);
  s.dragging = true;
  s.hasDesired = false;
  if (s.unit > 1) {
    const auto [from, to] = unitAt(rt, s.unit, p);
    s.anchor = from;
    s.caret = to;
  }
  // startFrom and startTo keep the first word or paragraph, so a drag never shrinks the selection
  // below it.
  std::tie(s.startFrom, s.startTo) = ordered(rt, s);
  // The focus goes to the pressed text without a visible focus ring.
  rt.focused = p.text;
  rt.focusVisible = false;
  return true;
}

// After a double click on "big" in "hello big world" (6..9), dragging to position 2 gives anchor 9
// and caret 0, and dragging to 12 gives anchor 6 and caret 15.
void scopeDrag(engine& rt, float x, float y) {
  textSelection& s = selOf(rt);
  textPoint p;
  if (!s.dragging || !pointAt(rt, s.scope, x, y, p)) return;
  if (s.unit == 1) {
    s.caret = p;
    return;
  }
  const auto [from, to] = unitAt(rt, s.unit, p);
  if (!before(rt, p, s.startFrom)) {
    s.anchor = s.startFrom;
    s.caret = before(rt, to, s.startTo) ? s.startTo : to;
  } else {
    s.anchor = s.startTo;
    s.caret = from;
  }
}

// A press inside the shown selection, its ends included, keeps it for the menu; elsewhere the
// selection collapses to the pressed point. The focus moves in both cases.
void scopeSecondaryPress(engine& rt, state* st, float x, float y) {
  const editor& ed = *st->edit;
  const int32_t pos = positionIn(st, x, y);
  const bool inside =
      ed.hasSelection() && pos >= ed.selStart() && pos <= ed.selEnd() && textSelectionShown(rt, st);
  rt.focused = st->id;
  rt.focusVisible = false;
  if (inside) return;
  textSelection& s = selOf(rt);
  s = textSelection{};
  s.scope = st->textScope;
  s.anchor = s.caret = {st->id, pos};
}

// Only keys, "copy" and "selectAll" are handled; other commands are ignored, since these texts are
// not edited.
void scopeEvents(engine& rt, state* st, std::vector<editEvent> events) {
  for (const editEvent& ev : events) {
    if (ev.kind == editEvent::Kind::Key) {
      scopeKey(rt, st, ev);
    } else if (ev.kind == editEvent::Kind::Command && ev.text == "copy") {
      scopeCopy(rt);
    } else if (ev.kind == editEvent::Kind::Command && ev.text == "selectAll") {
      selectWhole(rt, st->textScope);
    }
  }
}

// Empty when there is no scope or the ends meet. Otherwise there is one piece per listed text of
// the scope from the first end to the last, with its positions clamped to the text's length and
// its runes encoded as UTF-8.
std::vector<SelectedPiece> scopeSelectedPieces(const engine& rt) {
  const textSelection& s = selOf(rt);
  std::vector<SelectedPiece> out;
  if (s.scope == 0 || s.anchor == s.caret) return out;
  const auto [from, to] = ordered(rt, s);
  const int i0 = indexOf(rt, from.text), i1 = indexOf(rt, to.text);
  if (i0 < 0 || i1 < 0) return out;
  for (int i = i0; i <= i1; ++i) {
    const state* st = rt.stateOf(rt.editing->texts[static_cast<size_t>(i)]);
    if (st == nullptr || !st->edit || st->textScope != s.scope) continue;
    const std::u32string& r = st->edit->runes();
    const int32_t n = st->edit->length();
    SelectedPiece p;
    p.Text = st->id;
    p.Start = i == i0 ? std::min(from.pos, n) : 0;
    p.End = i == i1 ? std::min(to.pos, n) : n;
    for (int32_t k = p.Start; k < p.End; ++k)
      base::AppendUtf8(p.Selected, r[static_cast<size_t>(k)]);
    out.push_back(std::move(p));
  }
  return out;
}

// The pieces' text joined by line feeds.
static std::string joined(const std::vector<SelectedPiece>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '\n';
    out += pieces[i].Selected;
  }
  return out;
}

std::string scopeSelectedText(const engine& rt) { return joined(scopeSelectedPieces(rt)); }

// When the scope's container has a copy hook, the hook turns the pieces into clipboard data;
// otherwise the joined text is written. Nothing is written when there are no pieces.
void scopeCopy(engine& rt) {
  const std::vector<SelectedPiece> pieces = scopeSelectedPieces(rt);
  if (pieces.empty()) return;
  const state* box = rt.stateOf(selOf(rt).scope);
  const node* n = box != nullptr ? box->n : nullptr;
  if (n != nullptr && n->st == box && n->hasExtras() && n->extras().copyHook) {
    rt.h->writeClipboardData(n->extras().copyHook(pieces));
    return;
  }
  rt.h->writeClipboard(joined(pieces));
}

}  // namespace weft::ui
