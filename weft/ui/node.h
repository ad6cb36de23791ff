// The description of one element for the current build pass. Nodes live in
// the runtime's arena and are reused in place by the same state from pass to
// pass, so their list and string capacities survive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "weft/ui/animation.h"
#include "weft/ui/cursor.h"
#include "weft/ui/edit_hooks.h"
#include "weft/ui/image_source.h"
#include "weft/ui/style.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

class engine;
class Painter;
struct Theme;
struct state;

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
};

using DrawFunc = std::function<void(Painter&, Rect)>;

struct transformOp {
  bool rotate = false;
  float a = 0, b = 0;  // degrees, or x and y factors
};

struct measuredHeight {
  float w, h;
};

// The layout inputs of the node a recorded box was made from. They are taken
// while the next frame builds the element, when its previous node is still
// at hand, and only a relayout compares them: a first layout never touches
// them.
struct layoutInputs {
  bool valid = false;
  uint32_t props = 0;
  float natW = 0, natH = 0;  // natural media size
  textKey ts;
  layoutStyle ls;
};

// Layout results of one element, kept across frames and reused when nothing
// that affects them changed (see layout_cache.cpp). It lives on the node,
// which the element's state reuses in place from frame to frame, so a layout
// finds everything it needs of a node in one place; `owner` (the state's id)
// tells whether it is this element's.
struct layoutRecord {
  uint64_t owner = 0;
  uint64_t counter = 0;  // the layout that recorded the box
  // Measuring cache of the layout `measureStamp` (up to 4 widths).
  uint64_t measureStamp = 0;
  float minContent = -1, maxContent = -1;
  uint8_t nmeasured = 0;
  measuredHeight measured[4]{};
  // The last computed box, and the box its parent gave it (position
  // relative to the parent, size) when the parent last computed its own.
  bool hasBox = false;
  float w = 0, h = 0, contentW = 0, contentH = 0;
  struct childBox {
    float x = 0, y = 0, w = 0, h = 0;
  };
  childBox placed;
  // Where the element was and what text it showed when the box was made.
  uint64_t parent = 0;
  int32_t index = 0, nchild = 0;
  uint32_t textSerial = 0;
};

// The parts of an element that layout never reads: paint style, callbacks,
// transforms, animation requests, the theme override, inline spans, the
// attachment and the accessibility properties. Each node's extras sit in a
// parallel array of its arena chunk and are cleared only after a pass wrote
// to them, so building and laying out plain boxes and texts never touches
// them.
struct nodeExtras {
  paintStyle ps;
  DrawFunc draw, drawAfter;
  ui::CopyHook copyHook;  // a Selectable box's
  std::vector<transformOp> transforms;
  std::vector<animRequest> anims;  // AnimateTo / AnimateColor of this pass
  std::optional<ElementTransition> transition;
  std::shared_ptr<const Theme> theme;  // theme override for the children
  // A text whose Children were texts: their styles over its merged text.
  struct inlineSpan {
    int32_t end;  // code points
    textStyle ts;
  };
  std::vector<inlineSpan> spans;
  // A box attached to an anchor rectangle (tooltips, menus): along each axis
  // anchor position + anchor fraction × anchor size − own fraction × own
  // size + (leading − trailing margin), placed after layout.
  struct attachment {
    bool on = false;
    Rect anchor;
    float anchorFx = 0, anchorFy = 0, ownFx = 0, ownFy = 0;
    float leadX = 0, trailX = 0, leadY = 0, trailY = 0;
    float edgeMargin = 4;
  } attach;
  std::string label, description, tooltip, placeholder;
  const char* widget = "";
  Role role = Role::Automatic;
  bool checked = false;
  Fit fit = Fit::Contain;
  ui::Cursor cursor = ui::Cursor::Unset;

  // Clears for reuse, keeping list and string capacities.
  void clear();
};

struct alignas(64) node {
  // The first cache line holds what every layout pass reads of every node:
  // the links, the box, the pass flags and the start of the layout style
  // (kind, direction, absolute, hidden, scrolling), so that placement reads
  // one line per node. The measuring caches and the text live on the state
  // (see state.h).
  node* parent = nullptr;
  node* first = nullptr;
  node* next = nullptr;
  // Layout results: position relative to the parent until placement, then
  // absolute; border-box size.
  float x = 0, y = 0, w = 0, h = 0;
  bool reusable = false;   // layout cache: this subtree may reuse its record
  bool laidOut = false;    // placed in this layout
  bool inlineRun = false;  // a text whose text children merged into it (spans in the extras)
  layoutStyle ls;
  int32_t index = 0;  // among its siblings
  state* st = nullptr;
  float contentW = 0, contentH = 0;  // content extent of scrolling containers
  uint32_t props = 0;
  int32_t nchild = 0;
  const TextLayout* textLayout = nullptr;
  const Bitmap* bitmap = nullptr;
  const SVG* svg = nullptr;
  textStyle ts;
  layoutRecord rec;  // kept when the node is reused by its state

  engine* rt = nullptr;
  uint64_t id = 0;
  node* last = nullptr;
  uint64_t epoch = 0;
  uint32_t serial = 0;
  int32_t depth = 0;
  int32_t slot = -1;
  bool keyed = false;

  using inlineSpan = nodeExtras::inlineSpan;
  using attachment = nodeExtras::attachment;
  // Reading the extras costs nothing to keep; writing marks them to be
  // cleared with the node. Hot paths ask hasExtras() first: extras that were
  // not written this pass hold their defaults.
  const nodeExtras& extras() const { return *extras_; }
  bool hasExtras() const { return extrasUsed_; }
  nodeExtras& editExtras() {
    extrasUsed_ = true;
    return *extras_;
  }

  bool has(uint32_t p) const { return (props & p) != 0; }
  // The natural size of an image's or icon's picture; 0 × 0 for other
  // elements and without a picture.
  void naturalSize(float& w, float& h) const;
  // Clears the node for reuse by the same state, keeping list and string
  // capacities and the layout record.
  void clear();

 private:
  friend class nodeArena;
  nodeExtras* extras_ = nullptr;  // set once by the arena
  bool extrasUsed_ = false;
};

}  // namespace weft::ui
