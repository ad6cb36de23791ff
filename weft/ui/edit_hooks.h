// What a program may hook into editing: keys and pastes of a text input,
// and what copying a selection across the texts of a Selectable box puts on
// the clipboard. Hooks are set by modifiers for one build pass and run on
// the UI thread while the runtime applies the element's queued events
// (inside a frame, after the view function returned); they must not keep
// the Elements of that pass.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace weft::ui {

// One key the focused text input received. `Key` is the window's key code
// (printable keys by their ASCII code, letters upper-case; named keys such
// as the arrows from 256 on); `Mods` the modifier bits of the key event.
struct KeyPress {
  uint16_t Key = 0;
  uint8_t Mods = 0;
  bool Repeat = false;
};

// Sees each key of the input's key table before the editor does; answering
// true takes the key (the editor ignores it).
using KeyHook = std::function<bool(const KeyPress&)>;

// Sees the clipboard's text before a paste; answering true takes the paste
// (nothing is inserted).
using PasteHook = std::function<bool(std::string_view)>;

// The part of one text that a selection covers: the text element's id (as
// Element::id() answered when it was built), the range in characters, and
// that range's text.
struct SelectedPiece {
  uint64_t Text = 0;
  int32_t Start = 0, End = 0;
  std::string Selected;
};

// What goes on the clipboard. The window's clipboard offers plain text;
// an empty `Text` leaves the clipboard as it was.
struct ClipboardData {
  std::string Text;
};

// Receives the pieces of a selection being copied, in tree order, and
// answers what the clipboard gets instead of the pieces joined by line
// feeds.
using CopyHook = std::function<ClipboardData(std::span<const SelectedPiece>)>;

}  // namespace weft::ui
