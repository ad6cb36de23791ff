// Text inputs in the runtime: each TextInputBase keeps an editor in its
// state; this file joins it to the frame (building applies its queue and
// follows the bound string, layout shapes and scrolls its line, the host
// learns where the focused caret is) and to input (keys, typed text, the
// input method's composition, edit commands and primary-button presses).
//
// UI thread only, like the runtime.
#pragma once

#include <cstdint>
#include <string>

#include "weft/internal/platform/surface_event.h"
#include "weft/ui/editor.h"
#include "weft/ui/host.h"
#include "weft/ui/text_scope.h"

namespace weft::ui {

class engine;
class editMenu;
struct node;
struct state;

// What the runtime keeps for its text inputs and edit menu (engine::editing).
struct editRuntime {
  editRuntime();
  ~editRuntime();
  TextInputInfo sent;  // last told to the host
  bool told = false;
  std::unique_ptr<editMenu> menu;
  textSelection selection;      // the selection across the texts of a scope
  std::vector<uint64_t> texts;  // this frame's selectable texts in tree order
};

// The window host's clipboard for editor commands.
class hostClipboard final : public editClipboard {
 public:
  explicit hostClipboard(host* h) : h_(h) {}
  std::string read() override { return h_->readClipboard(); }
  void write(std::string_view t) override { h_->writeClipboard(t); }

 private:
  host* h_;
};

// The parameters a text input's single line is shaped with.
TextParams inputTextParams(const engine& rt, const node* n, std::string_view text);

// Whether an element's selection shows: it has the focus in a focused
// window, or its edit menu has it.
bool selectionShown(const engine& rt, uint64_t id);

// The editor of a state (made on first need).
editor& editorOf(state* st);

// TextInputBase's build step: the editor follows the bound string when the
// program changed it, drops its queue when disabled, applies it when the
// input is focused or has events, and leaves a changed text for the value
// input to write back.
void buildTextInput(engine& rt, node* n, const std::string* value);

// After layout: shapes and scrolls the line of every text input built in
// this pass, and tells the host where the focused caret is.
void layoutTextInputs(engine& rt);

// After layout: every selectable text (marked Selectable, not inside
// another text) keeps a read-only, multi-line editor over its laid-out
// text. A string that grows at its end keeps its selection; any other
// change resets it. A focused text (or one with queued events) applies its
// queue here: caret moves, selection, "copy" and "selectAll".
void layoutSelectableTexts(engine& rt);

// Input. Each answers whether it took the event.
bool textInputKey(engine& rt, const platform::SurfaceEvent& ev);
bool textInputEvent(engine& rt, const platform::SurfaceEvent& ev);
void textInputPress(engine& rt, state* st, float x, float y, int clicks, uint8_t mods);
void textInputDrag(engine& rt, float x, float y);
void textInputRelease(engine& rt, state* st);

}  // namespace weft::ui
