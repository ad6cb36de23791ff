/*
 * Keeps an editable text as UTF-32 code points, with a UTF-8 copy rebuilt on demand and a running
 * count of UTF-16 units. It also holds the selection as anchor and caret, an input-method
 * composition shown at the caret, and undo and redo stacks. apply drains the queued events in
 * order, sending keys to key, commands to command and compositions to setComposition. insertText
 * and deleteRange change the text through replace, which records an undo step and bumps version_;
 * callers detect a change by comparing versions. editLine maps positions to x and y with the text
 * system's layout when it has lines, and otherwise treats every character as the same width.
 */
#include "weft/ui/editor.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "weft/internal/platform/keys.h"
#include "weft/internal/platform/surface_event.h"
#include "weft/internal/text/layout.h"
#include "weft/internal/text/segment.h"

namespace weft::ui {
namespace {

using platform::kModControl;
using platform::kModShift;
namespace key = platform;

// Relies on letter key codes following kKeyA in order: letter('C') is kKeyA + 2.
constexpr uint16_t letter(char c) { return static_cast<uint16_t>(key::kKeyA + (c - 'A')); }

// A code point above 0xFFFF takes a surrogate pair in UTF-16, so it counts as 2.
int32_t units(char32_t r) { return r > 0xFFFF ? 2 : 1; }

int32_t units(std::u32string_view s) {
  int32_t n = 0;
  for (char32_t r : s) n += units(r);
  return n;
}

std::string toUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : s) base::AppendUtf8(out, r);
  return out;
}

const text::Layout* nativeOf(const TextLayout& l) {
  return static_cast<const text::Layout*>(l.Native.get());
}

}  // namespace

// --- geometry ---

float editLine::caretX(int32_t i) const {
  i = std::clamp(i, 0, runes);
  if (const text::Layout* l = nativeOf(shaped); l != nullptr && !l->Lines.empty()) {
    return l->CaretAt(i, text::Affinity::kDownstream).X;
  }
  // Without the text system's lines every character is as wide as the next.
  return runes > 0 ? shaped.Width * static_cast<float>(i) / static_cast<float>(runes) : 0;
}

int32_t editLine::hit(float x, float y) const {
  if (const text::Layout* l = nativeOf(shaped); l != nullptr && !l->Lines.empty()) {
    return std::clamp(l->PositionAt(x, y).Index, 0, runes);
  }
  // The fallback ignores y. With 25 per character, x=37 rounds to 1 and x=40 rounds to 2.
  if (runes == 0 || shaped.Width <= 0) return 0;
  const float each = shaped.Width / static_cast<float>(runes);
  return std::clamp(static_cast<int32_t>(std::lround(x / each)), 0, runes);
}

std::vector<std::pair<float, float>> editLine::spans(int32_t from, int32_t to) const {
  std::vector<std::pair<float, float>> out;
  if (from >= to) return out;
  if (const text::Layout* l = nativeOf(shaped); l != nullptr && !l->Lines.empty()) {
    // One pair is returned per rectangle the layout reports, so a selection may yield several
    // spans.
    for (const text::Rect& r : l->SelectionRanges(from, to)) out.emplace_back(r.X, r.X + r.W);
    return out;
  }
  out.emplace_back(caretX(from), caretX(to));
  return out;
}

// --- buffer ---

void editor::setText(std::string_view utf8) {
  buf_.clear();
  for (size_t i = 0; i < utf8.size();) buf_.push_back(base::DecodeUtf8(utf8, i));
  utf8_.assign(utf8);
  utf8Valid_ = true;
  u16_ = units(buf_);
  ++version_;
  // The caret goes to the end, and the composition and the whole history are dropped, so a setText
  // cannot be undone.
  caret_ = anchor_ = length();
  compose_.clear();
  composeCaret_ = 0;
  undo_.clear();
  redo_.clear();
  lastEdit_ = 0;
}

const std::string& editor::text() const {
  // The UTF-8 copy is rebuilt only after an edit has marked it stale.
  if (!utf8Valid_) {
    utf8_ = toUtf8(buf_);
    utf8Valid_ = true;
  }
  return utf8_;
}

std::string editor::selectedText() const {
  return toUtf8(std::u32string_view(buf_).substr(static_cast<size_t>(selStart()),
                                                 static_cast<size_t>(selEnd() - selStart())));
}

void editor::select(int32_t anchor, int32_t caret) {
  anchor_ = std::clamp(anchor, 0, length());
  caret_ = std::clamp(caret, 0, length());
}

std::u32string editor::displayRunes() const {
  std::u32string d;
  d.reserve(buf_.size() + compose_.size());
  d.append(buf_, 0, static_cast<size_t>(caret_));
  d.append(compose_);
  d.append(buf_, static_cast<size_t>(caret_), std::u32string::npos);
  // In password mode the composition is masked too.
  if (password) std::fill(d.begin(), d.end(), U'\u2022');
  return d;
}

int32_t editor::toDisplay(int32_t i) const {
  // Positions at or after the caret move past the composition. With the caret at 3 and 2 composed
  // characters, 5 maps to 7 and 2 stays 2.
  return i < caret_ ? i : i + static_cast<int32_t>(compose_.size());
}

void editor::resetOptions() {
  readOnly = password = multiline = false;
  maxLength = 0;
  pasteHook = nullptr;
  keyHook = nullptr;
}

void editor::drop() {
  queue_.clear();
  cancelComposition();
  dragging_ = false;
}

// Clearing lastEdit_ ends typing coalescing, so the next typed character starts a new undo step.
void editor::touched() { lastEdit_ = 0; }

// Outside text: line breaks follow the input's kind, NUL characters and
// lone surrogates (which cannot be shown or stored) are dropped or replaced.
std::u32string editor::clean(std::string_view utf8) const {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t r = base::DecodeUtf8(utf8, i);
    if (r == 0) continue;
    if (r >= 0xD800 && r <= 0xDFFF) r = 0xFFFD;
    // CR LF collapses to one line feed. A single-line input then turns it into a space, so
    // "a\r\nb" becomes "a b".
    if (r == U'\r') {
      if (i < utf8.size() && utf8[i] == '\n') ++i;
      r = U'\n';
    }
    if (r == U'\n' && !multiline) r = U' ';
    out.push_back(r);
  }
  return out;
}

void editor::replace(int32_t from, int32_t to, std::u32string_view ins, Time now, bool typed) {
  // Joining example: "h" typed at 5 and then "i" typed at 6 within kCoalesce join, because 5 + 1
  // == 6. One undo then removes "hi". Pastes, multi-character inserts, replaced selections and
  // caret moves start new steps.
  const bool join = typed && ins.size() == 1 && from == to && !undo_.empty() &&
                    undo_.back().typing && lastEdit_ != 0 && now - lastEdit_ <= kCoalesce &&
                    undo_.back().from + static_cast<int32_t>(undo_.back().inserted.size()) == from;
  if (!join) {
    undoStep s;
    s.from = from;
    s.removed = buf_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    s.caretBefore = caret_;
    s.anchorBefore = anchor_;
    s.typing = typed;
    undo_.push_back(std::move(s));
    // Past kMaxUndo, the oldest step is discarded.
    if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  }
  redo_.clear();
  undoStep& s = undo_.back();
  s.inserted.append(ins);
  // The unit count is adjusted before buf_ changes, because the removed range is read from buf_.
  u16_ += units(ins) - units(std::u32string_view(buf_).substr(static_cast<size_t>(from),
                                                              static_cast<size_t>(to - from)));
  buf_.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), ins);
  caret_ = anchor_ = from + static_cast<int32_t>(ins.size());
  s.caretAfter = s.anchorAfter = caret_;
  utf8Valid_ = false;
  ++version_;
  lastEdit_ = now;
}

void editor::deleteRange(int32_t from, int32_t to, Time now) {
  from = std::clamp(from, 0, length());
  to = std::clamp(to, 0, length());
  if (from >= to) return;
  replace(from, to, {}, now, false);
}

void editor::fit(std::u32string& ins) const {
  if (maxLength <= 0) return;
  // maxLength counts UTF-16 units, and the selection counts as free room because it will be
  // replaced.
  const int32_t selected = units(std::u32string_view(buf_).substr(
      static_cast<size_t>(selStart()), static_cast<size_t>(selEnd() - selStart())));
  int32_t room = maxLength - (u16_ - selected);
  size_t keep = 0;
  while (keep < ins.size() && room - units(ins[keep]) >= 0) room -= units(ins[keep++]);
  ins.resize(keep);
}

bool editor::insertText(std::string_view utf8, Time now, bool typed) {
  if (readOnly) return false;
  std::u32string ins = clean(utf8);
  fit(ins);
  // An empty insertion still replaces a selection, which deletes it.
  if (ins.empty() && !hasSelection()) return false;
  replace(selStart(), selEnd(), ins, now, typed);
  return true;
}

void editor::setComposition(std::string_view utf8, int caret, Time now) {
  if (readOnly) return;
  std::u32string c = clean(utf8);
  // A non-empty composition first deletes the selection, as its own undo step.
  if (!c.empty() && hasSelection()) deleteRange(selStart(), selEnd(), now);
  // Only what can be committed shows.
  fit(c);
  compose_ = std::move(c);
  composeCaret_ = std::clamp(caret, 0, static_cast<int>(compose_.size()));
}

bool editor::commitComposition(Time now) {
  if (compose_.empty()) return false;
  // The text is copied before cancelComposition clears it; the commit is inserted as untyped, so
  // it never joins a typing step.
  const std::string c = toUtf8(compose_);
  cancelComposition();
  return insertText(c, now);
}

bool editor::undo() {
  if (undo_.empty()) return false;
  undoStep s = std::move(undo_.back());
  undo_.pop_back();
  const auto at = static_cast<size_t>(s.from);
  u16_ += units(s.removed) - units(s.inserted);
  buf_.replace(at, s.inserted.size(), s.removed);
  caret_ = std::clamp(s.caretBefore, 0, length());
  anchor_ = std::clamp(s.anchorBefore, 0, length());
  // A step that has been undone or redone never coalesces with later typing.
  s.typing = false;
  redo_.push_back(std::move(s));
  utf8Valid_ = false;
  ++version_;
  touched();
  return true;
}

bool editor::redo() {
  if (redo_.empty()) return false;
  undoStep s = std::move(redo_.back());
  redo_.pop_back();
  const auto at = static_cast<size_t>(s.from);
  u16_ += units(s.inserted) - units(s.removed);
  buf_.replace(at, s.removed.size(), s.inserted);
  caret_ = std::clamp(s.caretAfter, 0, length());
  anchor_ = std::clamp(s.anchorAfter, 0, length());
  undo_.push_back(std::move(s));
  utf8Valid_ = false;
  ++version_;
  touched();
  return true;
}

bool editor::allows(std::string_view c) const {
  if (readOnly) return c == "copy" || c == "selectAll";
  return c == "copy" || c == "cut" || c == "paste" || c == "pasteAndMatchStyle" || c == "delete" ||
         c == "selectAll" || c == "undo" || c == "redo";
}

bool editor::command(std::string_view c, editClipboard& clip, Time now) {
  // The result tells whether the text changed: copy and selectAll answer false even when they act.
  if (!allows(c)) return false;
  if (c == "copy" || c == "cut") {
    if (!hasSelection() || password) return false;
    clip.write(selectedText());
    if (c == "copy") return false;
    deleteRange(selStart(), selEnd(), now);
    return true;
  }
  if (c == "paste" || c == "pasteAndMatchStyle") {
    const std::string t = clip.read();
    // The paste hook sees the clipboard text before the empty check, so it is also called for an
    // empty clipboard.
    if (pasteHook && pasteHook(t)) return false;
    if (t.empty()) return false;
    return insertText(t, now);
  }
  if (c == "delete") {
    if (!hasSelection()) return false;
    deleteRange(selStart(), selEnd(), now);
    return true;
  }
  if (c == "selectAll") {
    anchor_ = 0;
    caret_ = length();
    return false;
  }
  if (c == "undo") return undo();
  if (c == "redo") return redo();
  return false;
}

int32_t editor::prevGrapheme(int32_t i) const {
  if (i <= 0) return 0;
  int32_t best = 0;
  // Scans the boundaries from the start and keeps the last one before i.
  for (int32_t b : text::GraphemeBoundaries(buf_)) {
    if (b >= i) break;
    best = b;
  }
  return best;
}

int32_t editor::nextGrapheme(int32_t i) const {
  if (i >= length()) return length();
  return static_cast<int32_t>(text::NextGraphemeBoundary(buf_, static_cast<size_t>(i)));
}

std::pair<int32_t, int32_t> editor::wordAt(int32_t pos) const {
  pos = std::clamp(pos, 0, length());
  // A password counts as one word, so word selection covers all of it.
  if (password) return {0, length()};
  const std::vector<int32_t> b = text::WordBoundaries(buf_);
  for (size_t k = 1; k < b.size(); ++k) {
    // The first segment whose end is past pos is returned, and pos at the very end falls in the
    // last segment. With boundaries 0,5,6,11, pos 5 gives {5,6} and pos 11 gives {6,11}. With
    // fewer than two boundaries, {pos,pos} is returned.
    if (pos < b[k] || (k + 1 == b.size())) return {b[k - 1], b[k]};
  }
  return {pos, pos};
}

int32_t editor::wordBoundary(int32_t pos, bool right) const {
  // In a password, word moves go straight to the ends.
  if (password) return right ? length() : 0;
  return text::WordBoundary(buf_, pos, right);
}

void editor::moveTo(int32_t pos, bool extend) {
  caret_ = std::clamp(pos, 0, length());
  if (!extend) anchor_ = caret_;
  touched();
}

bool editor::handles(uint16_t k, uint8_t mods) {
  // Editing keys are always claimed; the letter shortcuts are claimed only with Control.
  const bool primary = (mods & kModControl) != 0;
  switch (k) {
    case key::kKeyEnter:
    case key::kKeyNumpadEnter:
    case key::kKeyBackspace:
    case key::kKeyDelete:
    case key::kKeyHome:
    case key::kKeyEnd:
    case key::kKeyArrowLeft:
    case key::kKeyArrowRight:
    case key::kKeyArrowUp:
    case key::kKeyArrowDown:
    case key::kKeyPageUp:
    case key::kKeyPageDown:
      return true;
    case key::kKeyA:
    case letter('C'):
    case letter('X'):
    case letter('V'):
    case letter('Z'):
    case letter('Y'):
      return primary;
    default:
      return false;
  }
}

// Answers whether the text changed, by comparing versions, and sets r.moved when the caret or
// anchor moved.
bool editor::key(uint16_t k, uint8_t mods, editClipboard& clip, Time now, result& r) {
  const bool shift = (mods & kModShift) != 0;
  const bool word = (mods & kModControl) != 0;
  const uint64_t version = version_;
  const int32_t caret = caret_, anchor = anchor_;
  switch (k) {
    case key::kKeyEnter:
    case key::kKeyNumpadEnter:
      if (multiline) {
        insertText("\n", now);
      } else {
        // A single-line input reports Enter as a submit, with its modifiers, instead of inserting
        // anything.
        r.submitted = true;
        r.submitMods = mods;
      }
      break;
    case key::kKeyBackspace:
      if (readOnly) break;
      if (hasSelection()) {
        deleteRange(selStart(), selEnd(), now);
      } else if (word) {
        deleteRange(wordBoundary(caret_, false), caret_, now);
      } else if (caret_ > 0 && text::IsCombiningMark(buf_[static_cast<size_t>(caret_ - 1)])) {
        deleteRange(caret_ - 1, caret_, now);  // a mark typed last goes alone
      } else {
        deleteRange(prevGrapheme(caret_), caret_, now);
      }
      break;
    case key::kKeyDelete:
      if (readOnly) break;
      if (hasSelection()) {
        deleteRange(selStart(), selEnd(), now);
      } else if (word) {
        deleteRange(caret_, wordBoundary(caret_, true), now);
      } else {
        deleteRange(caret_, nextGrapheme(caret_), now);
      }
      break;
    case key::kKeyHome:
    // Up, Down and the page keys act like Home and End, even in multi-line inputs.
    case key::kKeyArrowUp:
    case key::kKeyPageUp:
      moveTo(0, shift);
      break;
    case key::kKeyEnd:
    case key::kKeyArrowDown:
    case key::kKeyPageDown:
      moveTo(length(), shift);
      break;
    case key::kKeyArrowLeft:
    case key::kKeyArrowRight: {
      const bool right = k == key::kKeyArrowRight;
      // Without Shift, a selection collapses to its left or right edge instead of the caret
      // moving.
      if (hasSelection() && !shift) {
        moveTo(right ? selEnd() : selStart(), false);
      } else if (word) {
        moveTo(wordBoundary(caret_, right), shift);
      } else {
        moveTo(right ? nextGrapheme(caret_) : prevGrapheme(caret_), shift);
      }
      break;
    }
    case key::kKeyA:
      if (word) command("selectAll", clip, now);
      break;
    case letter('C'):
      if (word) command("copy", clip, now);
      break;
    case letter('X'):
      if (word) command("cut", clip, now);
      break;
    case letter('V'):
      if (word) command("paste", clip, now);
      break;
    case letter('Z'):
      if (word) command(shift ? "redo" : "undo", clip, now);
      break;
    case letter('Y'):
      if (word) command("redo", clip, now);
      break;
    default:
      break;
  }
  if (caret_ != caret || anchor_ != anchor) r.moved = true;
  return version_ != version;
}

editor::result editor::apply(editClipboard& clip, Time now) {
  result r;
  const uint64_t version = version_;
  // The queue is moved out, so events queued while applying wait for the next apply.
  std::vector<editEvent> events = std::move(queue_);
  queue_.clear();
  for (editEvent& ev : events) {
    // A replacing event first selects its range, so the action covers it.
    if (ev.replace) select(ev.from, ev.to);
    switch (ev.kind) {
      case editEvent::Kind::Key:
        commitComposition(now);
        // A key taken by the key hook skips the editor, but any composition has already been
        // committed.
        if (keyHook && keyHook(KeyPress{ev.key, ev.mods, ev.repeat})) break;
        key(ev.key, ev.mods, clip, now, r);
        break;
      case editEvent::Kind::Insert:
        // Inserted text replaces the composition rather than committing it as well.
        cancelComposition();
        insertText(ev.text, now, true);
        r.moved = true;
        break;
      case editEvent::Kind::Compose:
        setComposition(ev.text, ev.caret, now);
        r.moved = true;
        break;
      case editEvent::Kind::Command:
        commitComposition(now);
        command(ev.text, clip, now);
        r.moved = true;
        break;
    }
  }
  r.changed = version_ != version;
  return r;
}

void editor::press(float localX, float localY, int clicks, bool shift, Time now) {
  commitComposition(now);
  const int32_t pos = std::clamp(line.hit(textX(localX), textY(localY)), 0, length());
  // Clicks are clamped to 1..3: one places the caret, two select a word, and three or more select
  // all.
  dragUnit_ = std::clamp(clicks, 1, 3);
  dragging_ = true;
  if (dragUnit_ == 1) {
    moveTo(pos, shift);
  } else if (dragUnit_ == 2) {
    const auto [from, to] = wordAt(pos);
    anchor_ = from;
    caret_ = to;
  } else {
    anchor_ = 0;
    caret_ = length();
  }
  // The first selection is kept, so word dragging always keeps the word first pressed.
  dragFrom_ = selStart();
  dragTo_ = selEnd();
  touched();
}

void editor::drag(float localX, float localY) {
  if (!dragging_) return;
  const int32_t pos = std::clamp(line.hit(textX(localX), textY(localY)), 0, length());
  if (dragUnit_ == 1) {
    caret_ = pos;
  } else if (dragUnit_ == 2) {
    const auto [from, to] = wordAt(pos);
    // Example: with 4..9 first pressed, dragging into word 10..15 selects 4..15, and dragging into
    // word 0..3 anchors at 9 with the caret at 0. Triple-click drags change nothing.
    if (pos >= dragFrom_) {
      anchor_ = dragFrom_;
      caret_ = std::max(to, dragTo_);
    } else {
      anchor_ = dragTo_;
      caret_ = from;
    }
  }
}

void editor::scrollToCaret(bool focused, float textWidth, bool rtl) {
  const float w = line.contentW;
  float scroll = line.scrollX;
  if (focused) {
    const float c = line.caretX(displayCaret());
    // Keeps the caret inside [scroll, scroll + w - 1]. With w=100 and the caret at 250, the scroll
    // becomes 151.
    if (c - scroll < 0) scroll = c;
    if (c - scroll > w - 1) scroll = c - w + 1;
  } else {
    // An unfocused input shows the start of its text, or the end in right-to-left text.
    scroll = rtl ? textWidth : 0;
  }
  // The scroll cannot pass textWidth - w + 1. With text 300 wide, that is 201.
  line.scrollX = std::clamp(scroll, 0.0f, std::max(textWidth - w + 1, 0.0f));
}

}  // namespace weft::ui
