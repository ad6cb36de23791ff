// The editor behind a text input (and, read-only, behind selectable text):
// the buffer, the selection, the input method's composition, undo and redo,
// the key table, clipboard commands and pointer selection. Positions are
// character (code point) offsets; grapheme and word moves follow the text
// system's segmentation.
//
// Events arrive between frames and are queued; the runtime applies the
// queue when it builds the element, in arrival order. Geometry (hit testing,
// caret x) comes from the single line the runtime shaped last (`line`).
//
// UI thread only. The editor owns nothing outside itself; the clipboard is
// passed in by whoever applies the queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weft/ui/edit_hooks.h"
#include "weft/ui/text_measurer.h"
#include "weft/ui/time.h"

namespace weft::ui {

// The clipboard as the editor's commands see it.
class editClipboard {
 public:
  virtual ~editClipboard() = default;
  virtual std::string read() = 0;
  virtual void write(std::string_view text) = 0;
};

// One queued edit event. A replacement request (from the input method's
// reconversion) first selects [from, to).
struct editEvent {
  enum class Kind : uint8_t { Key, Insert, Compose, Command };
  Kind kind = Kind::Key;
  uint16_t key = 0;
  uint8_t mods = 0;
  bool repeat = false;
  std::string text;  // inserted text, composition text or command name
  int caret = 0;     // composition caret, in characters
  bool replace = false;
  int from = 0, to = 0;
};

// One undoable change: [from, from + removed) became `inserted`.
struct undoStep {
  int32_t from = 0;
  std::u32string removed, inserted;
  int32_t caretBefore = 0, anchorBefore = 0, caretAfter = 0, anchorAfter = 0;
  bool typing = false;  // further typed characters may join it
};

// The shaped display line and where it sits in the element (logical
// pixels, relative to the element's top-left corner).
struct editLine {
  TextLayout shaped;  // Native: the text system's layout, when there is one
  int32_t runes = 0;  // characters of the display text
  float originX = 0, originY = 0;
  float contentW = 0;
  float scrollX = 0;
  float height = 0;  // of the line
  float caretWidth = 1;
  // Caret x (text coordinates, before scrolling) of a display position.
  float caretX(int32_t i) const;
  // The display position nearest to a point in text coordinates (a single
  // line ignores y).
  int32_t hit(float x, float y = 0) const;
  // [x0, x1) pairs covering display positions [from, to).
  std::vector<std::pair<float, float>> spans(int32_t from, int32_t to) const;
};

class editor {
 public:
  static constexpr size_t kMaxUndo = 200;
  static constexpr Duration kCoalesce = Second;

  // --- the buffer ---
  // The program set the text: it replaces the buffer, the caret goes to the
  // end and the undo history is dropped (its ranges no longer fit).
  void setText(std::string_view utf8);
  const std::string& text() const;
  const std::u32string& runes() const { return buf_; }
  int32_t length() const { return static_cast<int32_t>(buf_.size()); }
  int32_t utf16Length() const { return u16_; }
  uint64_t version() const { return version_; }

  int32_t caret() const { return caret_; }
  int32_t anchor() const { return anchor_; }
  int32_t selStart() const { return std::min(caret_, anchor_); }
  int32_t selEnd() const { return std::max(caret_, anchor_); }
  bool hasSelection() const { return caret_ != anchor_; }
  std::string selectedText() const;
  // Sets the selection (clamped to the text).
  void select(int32_t anchor, int32_t caret);

  const std::u32string& composition() const { return compose_; }
  int32_t compositionCaret() const { return composeCaret_; }
  // The text shown: the buffer with the composition at the caret (one "•"
  // per character in a password field), and the caret's place in it.
  std::u32string displayRunes() const;
  int32_t displayCaret() const { return caret_ + composeCaret_; }
  // Display position of a buffer position (after the composition when at
  // or past the caret).
  int32_t toDisplay(int32_t i) const;

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }

  // --- per-pass options (reset by the runtime on every build) ---
  bool readOnly = false;
  bool password = false;
  bool multiline = false;
  int maxLength = 0;  // UTF-16 units; 0 = none
  // Sees pasted text first; answering true means it took the paste.
  PasteHook pasteHook;
  // Sees each queued key before the key table; answering true takes it.
  KeyHook keyHook;
  void resetOptions();

  // --- the queue ---
  void queue(editEvent ev) { queue_.push_back(std::move(ev)); }
  bool queued() const { return !queue_.empty(); }
  // Hands the queued events to a caller that applies them itself.
  std::vector<editEvent> takeQueue() { return std::exchange(queue_, {}); }
  // A disabled input drops its queue and its composition.
  void drop();

  struct result {
    bool changed = false;    // the text changed
    bool submitted = false;  // Enter in a single-line input
    uint8_t submitMods = 0;
    bool moved = false;  // caret or selection moved (the caret blink restarts)
  };
  // Applies the queued events in order.
  result apply(editClipboard& clip, Time now);

  // --- operations (also used by the queue) ---
  // Inserts (typing: one character may join the previous undo step).
  bool insertText(std::string_view utf8, Time now, bool typed = false);
  // Handles one key of the key table; answers whether the text changed.
  bool key(uint16_t key, uint8_t mods, editClipboard& clip, Time now, result& r);
  // Runs a named command ("copy", "cut", "paste", "pasteAndMatchStyle",
  // "delete", "selectAll", "undo", "redo").
  bool command(std::string_view name, editClipboard& clip, Time now);
  void setComposition(std::string_view utf8, int caret, Time now);
  // Inserts the composition as text.
  bool commitComposition(Time now);
  void cancelComposition() {
    compose_.clear();
    composeCaret_ = 0;
  }
  bool undo();
  bool redo();

  // Whether the key table handles a key with these modifiers.
  static bool handles(uint16_t key, uint8_t mods);
  // Whether a command is allowed at all (read-only allows only copy and
  // selectAll).
  bool allows(std::string_view command) const;

  // --- pointer (local x in text coordinates comes from `line`) ---
  // A primary press at an element-local point with the platform's click
  // count: 1 places the caret (Shift extends), 2 selects the word, 3 or
  // more the whole text; dragging extends by the same unit.
  void press(float localX, float localY, int clicks, bool shift, Time now);
  void drag(float localX, float localY);
  void release() { dragging_ = false; }
  bool dragging() const { return dragging_; }
  // The word (the text system's segment) around a position.
  std::pair<int32_t, int32_t> wordAt(int32_t pos) const;
  // The word boundary from `pos` towards the end (right) or the start. A
  // password is one word: where its spaces are is not shown by selecting or
  // moving by words.
  int32_t wordBoundary(int32_t pos, bool right) const;

  // --- geometry (set by the runtime's layout of the element) ---
  editLine line;
  // Scrolls so the caret shows (focused) or to where the text starts (not
  // focused: the left end, or the right end of right-to-left text).
  void scrollToCaret(bool focused, float textWidth, bool rtl = false);
  // Element-local point to text coordinates.
  float textX(float localX) const { return localX - line.originX + line.scrollX; }
  float textY(float localY) const { return localY - line.originY; }

  // The version the runtime last copied out of the editor.
  uint64_t shownVersion = ~uint64_t{0};
  // When the caret blink last restarted.
  Time blinkStart = 0;
  bool wasFocused = false;

 private:
  // Replaces [from, to) with `ins`, recording undo; the caret lands after it.
  void replace(int32_t from, int32_t to, std::u32string_view ins, Time now, bool typed);
  void deleteRange(int32_t from, int32_t to, Time now);
  int32_t prevGrapheme(int32_t i) const;
  int32_t nextGrapheme(int32_t i) const;
  std::u32string clean(std::string_view utf8) const;
  // Cuts text to the room `maxLength` leaves once the selection is replaced.
  void fit(std::u32string& ins) const;
  void moveTo(int32_t pos, bool extend);
  void touched();

  std::u32string buf_;
  mutable std::string utf8_;
  mutable bool utf8Valid_ = true;
  int32_t u16_ = 0;
  uint64_t version_ = 0;
  int32_t caret_ = 0, anchor_ = 0;
  std::u32string compose_;
  int32_t composeCaret_ = 0;
  std::vector<undoStep> undo_, redo_;
  Time lastEdit_ = 0;
  std::vector<editEvent> queue_;
  bool dragging_ = false;
  int dragUnit_ = 1;  // 1 character, 2 word, 3 whole text
  int32_t dragFrom_ = 0, dragTo_ = 0;
};

}  // namespace weft::ui
