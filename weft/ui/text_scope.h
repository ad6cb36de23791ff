// Selections that run across several texts: a box marked Selectable makes
// the texts inside it one scope, and one selection (engine::editing's
// `selection`) may start in one of its texts and end in another. Each text
// keeps its own read-only editor; the part of the selection that falls in a
// text is synced into that editor's selection after every layout, so the
// painter and the edit menu read it like a text selectable alone.
//
// UI thread only, like the runtime. Ids name states of the current frame;
// a selection whose anchor or caret text is gone is cleared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weft/ui/editor.h"

namespace weft::ui {

class engine;
struct node;
struct state;

// A place in a text of a scope: its element id and a character position.
struct textPoint {
  uint64_t text = 0;
  int32_t pos = 0;
  friend bool operator==(const textPoint&, const textPoint&) = default;
};

// The one cross-text selection of a window.
struct textSelection {
  uint64_t scope = 0;  // the selectable box that owns it; 0 = none
  textPoint anchor, caret;
  int unit = 1;  // 1 character, 2 word, 3 paragraph
  bool dragging = false;
  float desiredX = 0;  // window x kept across vertical moves
  bool hasDesired = false;
  textPoint startFrom, startTo;  // the range the press selected
};

// The scope of a text element that is not nested in another text: the
// first ancestor box marked Selectable, or 0 when the text is itself
// clickable, hover-tracked or an input, or when a clickable, hover-tracked,
// focusable or input ancestor comes first.
uint64_t findTextScope(const node* n);

// A text's scope changed from `before` (non-zero), or its string changed
// other than by growing at its end: a selection of that scope that
// includes the text is cleared.
void textLeftSelection(engine& rt, uint64_t before, uint64_t text);

// After layout: rebuilds the frame's list of selectable texts and syncs
// the selection's parts into the scoped texts' editors.
void syncTextSelection(engine& rt);

// Whether a text's selection is painted (and offered by its edit menu).
bool textSelectionShown(const engine& rt, const state* st);

// Pointer. A primary press on a scoped text or a selectable box answers
// whether the scope took it; dragging follows while `dragging` is set.
bool scopePress(engine& rt, state* st, float x, float y, int clicks, uint8_t mods);
void scopeDrag(engine& rt, float x, float y);
// A secondary press on a scoped text: a point inside the shown selection
// keeps it, any other collapses it there.
void scopeSecondaryPress(engine& rt, state* st, float x, float y);

// Applies a focused scoped text's queued keys and commands ("copy",
// "selectAll"); edits are ignored.
void scopeEvents(engine& rt, state* st, std::vector<editEvent> events);

// The selected parts of the scope's texts, in tree order (none when the
// selection is empty).
std::vector<SelectedPiece> scopeSelectedPieces(const engine& rt);
// The selected parts of the scope's texts joined by line feeds.
std::string scopeSelectedText(const engine& rt);
// Copies a non-empty selection: the scope box's copy hook decides what
// the clipboard gets, or else the parts joined by line feeds.
void scopeCopy(engine& rt);

}  // namespace weft::ui
