// The runtime's input layer: the hit list it tests points against, and the
// pointer, keyboard and focus state between frames. Everything here runs on
// the window's UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "weft/internal/scene/affine.h"
#include "weft/ui/cursor.h"
#include "weft/ui/time.h"

namespace weft::ui {

struct state;
struct node;

// One element under the pointer's consideration, in paint order: the part
// of its box that the rectangular clips of its own coordinate space leave
// visible, the clips that live in other spaces or have rounded corners
// (`clip`, a chain in hitList::clips), and the inverse of its world
// transform (`xf`, in hitList::transforms; -1 when it has none). `props` has
// PropDisabled set when the element or an ancestor is disabled.
//
// `end` is the index past the element's last descendant, and b* bound what
// the element and its descendants cover in window coordinates, so a test
// skips every subtree that cannot hold the point.
struct hitRecord {
  state* st;
  float x0, y0, x1, y1;
  int32_t clip;
  int32_t xf;
  uint32_t props;
  uint32_t end;
  float bx0, by0, bx1, by1;
};

// A clip that cannot be folded into the records' rectangles: a rounded one,
// or one made in another element's coordinate space. Tested after undoing
// the transform `xf`; `parent` is the next clip out (-1: none).
struct hitClip {
  float x0, y0, x1, y1;
  std::array<float, 4> radii;  // top-left, top-right, bottom-right, bottom-left
  int32_t xf;
  int32_t parent;
};

// Rebuilt by every commit.
struct hitList {
  std::vector<hitRecord> records;
  std::vector<hitClip> clips;
  std::vector<scene::Affine> transforms;  // inverse world transforms
  void clear() {
    records.clear();
    clips.clear();
    transforms.clear();
  }
  // Whether the record's element holds the point (half a pixel of
  // tolerance on every side).
  bool holds(const hitRecord& r, float x, float y) const;
  // Sets the record's end and subtree bounds once its descendants are in.
  void seal(size_t at);
};

// The transform of an element about its centre (its Rotate and Scale in
// call order); not set when it has none.
scene::Affine elementTransform(const node* n);

// Pointer and keyboard state of a window's runtime between events.
struct inputState {
  uint8_t buttons = 0;  // mask of the buttons held (bit per button 0–7)
  uint8_t mods = 0;     // the modifier keys last reported
  // The press in progress: button, platform click count made relative to
  // the last press, modifiers, where the pointer and the element were.
  int pressButton = -1;
  int pressCount = 0;
  uint8_t pressMods = 0;
  float pressElemX = 0, pressElemY = 0;
  float lastX = 0, lastY = 0;
  Time lastMoveAt = 0;
  uint64_t lastPressId = 0;    // the element of the previous press
  uint64_t pressedUnder = 0;   // the innermost element under the last press
  uint64_t spacePressed = 0;   // the element held down with Space
  bool escapePending = false;  // an unclaimed Escape goes to the host after the frame
  bool deferredDue = false;    // a release was held back for the next pass
  int cursor = -1;             // the platform cursor number last sent
  // Per focusable element of engine::focusOrder: its focus group (0: none)
  // and whether Tab stops on it.
  std::vector<uint64_t> focusGroups;
  std::vector<uint8_t> tabStops;
};

}  // namespace weft::ui
