// What the runtime keeps per element id across frames: the layout record
// (hot for layout, first), the element's text with its measuring caches,
// input results and value bindings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "weft/ui/node.h"
#include "weft/ui/style.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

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

// Layout results of one state, kept across frames and reused when nothing
// that affects them changed (see layout_cache.cpp).
struct layoutRecord {
  uint64_t counter = 0;  // the layout that recorded the box
  // Measuring cache of the layout `measureStamp` (up to 4 widths).
  uint64_t measureStamp = 0;
  float minContent = -1, maxContent = -1;
  measuredHeight measured[4]{};
  uint8_t nmeasured = 0;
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

// One cached text layout with the parameters it was made with.
struct textCacheEntry {
  bool valid = false;
  bool noWrap = false, noBreakWords = false, rtl = false;
  int maxLines = 0;
  float width = 0;
  textKey style;
  TextLayout layout;
};

struct state {
  // What a layout touches first, packed together: the record, where the
  // element is, its laid-out geometry in window coordinates and its text.
  layoutRecord layout;
  int32_t index = 0;
  uint64_t parent = 0;
  float x = 0, y = 0, w = 0, h = 0;
  // Beside the record, for a relayout; a first layout skips over it.
  layoutInputs layoutIn;

  // The element's text (a text element's content; for a text input the
  // text its measuring caches were made for). textSerial changes with it.
  std::string text;
  uint32_t textSerial = 0;
  uint64_t textGeneration = 0;
  // Intrinsic widths with the parameters they were measured with.
  struct intrinsicKey {
    bool valid = false;
    bool noWrap = false, rtl = false, single = false;
    int maxLines = 0;
    textKey style;
  } intrinsic;
  float intrinsicMin = -1, intrinsicMax = -1;
  // The last two text layouts (older replaced first).
  textCacheEntry textCache[2];
  uint8_t textOlder = 0;

  uint64_t id = 0;
  uint64_t born = 0;
  uint64_t seen = 0, prevSeen = 0;
  int pass = -1, prevPass = -1;
  node* n = nullptr;

  // Input results of the current pass (delivered by the input layer).
  int clicks = 0, quietClicks = 0, rightClicks = 0, doubleClicks = 0;
  bool pressed = false;
  bool hoverBuilt = false, hoverLook = false;
  // Value inputs.
  bool changed = false, submitted = false;
  bool* boolValue = nullptr;
  std::string* stringValue = nullptr;
  std::string editorText;    // the text input's editor text
  bool editPending = false;  // the user edited and the edit is not yet applied
  bool kept = false;         // kept this frame although not built

  // Sets the text; a different text empties the text caches.
  void setText(std::string_view t) {
    if (t == text) return;
    text.assign(t);
    dropTextCaches();
  }
  void dropTextCaches() {
    ++textSerial;
    textCache[0].valid = textCache[1].valid = false;
    intrinsic.valid = false;
  }
  // Clears the record for reuse, keeping text buffers.
  void clear();
};

}  // namespace weft::ui
