// What the transition files share: which aspects a transition animates,
// the states its motions describe, and the node edits that show them.
// Internal to the toolkit; UI thread only.
#pragma once

#include "weft/ui/node.h"
#include "weft/ui/transitions.h"

namespace weft::ui {

struct aspectSet {
  bool position, width, height, colors, shadows;
};

// The flags set, or everything when none is (Size means width and height).
aspectSet aspectsOf(const ElementTransition& t);

// The parent's main axis: the height in a column, the width in a row.
collapseAxis mainAxisOf(const node* parent);
inline int mainChannel(collapseAxis a) { return a == collapseAxis::Width ? MvW : MvH; }

// The laid-out state of a box of size w × h.
void restState(float w, float h, float out[MvCount]);
// How a motion shows a box of size w × h (offsets relative to its place).
void motionState(const Motion& m, float w, float h, collapseAxis collapse, float out[MvCount]);
// Under reduced motion a motion plays only its fade and blur, and only when
// it has one and does not collapse.
bool playsReduced(int i, const Motion& m);

// Moves a node and everything below it.
void shiftSubtree(node* n, float dx, float dy);
// Keeps (or stops keeping) the states of a subtree past the frame's prune.
void keepSubtree(node* n, bool keep);
// Gives a collapsing element its shown size on the main axis: its margins
// there shrink with it, its padding and border once the size is below them,
// and it clips its content.
void collapseTo(node* n, collapseAxis axis, float shown, float natural);

}  // namespace weft::ui
