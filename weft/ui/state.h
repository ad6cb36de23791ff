// What the runtime keeps per element id across frames: input results, value
// bindings, the text measuring cache and the layout record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weft/ui/node.h"
#include "weft/ui/style.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

// One cached text layout with the parameters it was made with.
struct textCacheEntry {
  bool valid = false;
  textStyle style;
  float width = 0;
  int maxLines = 0;
  bool noWrap = false, noBreakWords = false, rtl = false;
  TextLayout layout;
};

// Layout results of one state, kept across frames and reused when nothing
// that affects them changed (see layout_cache.cpp).
struct layoutRecord {
  uint64_t counter = 0;  // the layout that recorded it
  layoutStyle ls;
  textStyle ts;
  uint32_t props = 0;
  float natW = 0, natH = 0;  // natural media size
  uint64_t parent = 0;
  int32_t index = 0, nchild = 0;
  // Measuring cache.
  float minContent = -1, maxContent = -1;
  node::measuredHeight measured[4]{};
  uint8_t nmeasured = 0;
  // The last computed box, and the box its parent gave it (position
  // relative to the parent, size) when the parent last computed its own.
  bool hasBox = false;
  float w = 0, h = 0, contentW = 0, contentH = 0;
  struct childBox {
    float x = 0, y = 0, w = 0, h = 0;
  };
  childBox placed;
};

struct state {
  // Hot for layout first.
  layoutRecord layout;
  int32_t index = 0;
  uint64_t id = 0;
  uint64_t born = 0;
  uint64_t seen = 0, prevSeen = 0;
  int pass = -1, prevPass = -1;
  node* n = nullptr;
  uint64_t parent = 0;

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

  // Laid-out geometry in window coordinates.
  float x = 0, y = 0, w = 0, h = 0;

  // The text that the measuring caches and the layout record were made for.
  std::string text;
  // Text measuring cache: the last two layouts (older replaced first) and
  // the intrinsic widths with the parameters they were measured with.
  textCacheEntry textCache[2];
  uint8_t textOlder = 0;
  uint64_t textGeneration = 0;
  textCacheEntry intrinsicKey;  // layout unused; width, noBreakWords unused
  float intrinsicMin = -1, intrinsicMax = -1;

  // Clears the record for reuse, keeping text buffers.
  void clear();
};

}  // namespace weft::ui
