// What the runtime keeps per element id across frames: the element's text
// with its measuring caches (hot for layout, first), the inputs of its
// recorded layout, input results and value bindings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "weft/ui/cursor.h"
#include "weft/ui/node.h"
#include "weft/ui/style.h"
#include "weft/ui/text_measurer.h"
#include "weft/ui/value_animations.h"

namespace weft::ui {

class editor;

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
  // What laying out a text reads, together and first: the generation and
  // serial of its text, the intrinsic widths, the text and its two layouts.
  uint64_t textGeneration = 0;
  uint32_t textSerial = 0;  // changes with the text
  // While the element's text merges inline children: `text` holds the
  // merged run and `ownText` the element's own text.
  bool inlineRun = false;
  uint8_t textOlder = 0;  // the older of the two text layouts (replaced first)
  // Intrinsic widths with the parameters they were measured with.
  struct intrinsicKey {
    bool valid = false;
    bool noWrap = false, rtl = false, single = false;
    int maxLines = 0;
    textKey style;
  } intrinsic;
  float intrinsicMin = -1, intrinsicMax = -1;
  // The element's text (a text element's content; for a text input the
  // text its measuring caches were made for).
  std::string text;
  textCacheEntry textCache[2];
  std::string ownText;

  // Beside each other for a relayout: where the element is and the inputs
  // of its recorded layout (the record itself lives on the node).
  int32_t index = 0;
  uint64_t parent = 0;
  layoutInputs layoutIn;

  uint64_t id = 0;
  uint64_t born = 0;
  uint64_t seen = 0, prevSeen = 0;
  int pass = -1, prevPass = -1;
  node* n = nullptr;

  // Input results of the current pass (delivered by the input layer).
  int clicks = 0, quietClicks = 0, rightClicks = 0, doubleClicks = 0;
  bool pressed = false;
  // The press (see pointer.cpp): its button and where in the element it
  // began, how far and how fast the pointer has dragged since, the
  // modifiers of the clicks, and clicks held back until the next pass.
  int pressButton = -1;
  float pressX = 0, pressY = 0, dragX = 0, dragY = 0, velocityX = 0, velocityY = 0;
  uint8_t clickMods = 0;
  int deferredClicks = 0, deferredDoubleClicks = 0, deferredRightClicks = 0;
  bool hoverBuilt = false, hoverLook = false;
  // Value inputs.
  bool changed = false, submitted = false;
  bool* boolValue = nullptr;
  std::string* stringValue = nullptr;
  std::string editorText;        // the text input's editor text
  std::shared_ptr<editor> edit;  // a text input's editor (made on first build)
  bool editPending = false;      // the user edited and the edit is not yet applied
  uint64_t textScope = 0;        // a selectable text's scope (0: alone or not selectable)
  bool kept = false;             // kept this frame although not built
  valueAnimations animations;    // AnimateTo and AnimateColor channels, by key
  std::string keyName;           // the key as written; kept only for the layout dump

  // Laid-out geometry in window coordinates and the element properties
  // (copied at commit, for input).
  float x = 0, y = 0, w = 0, h = 0;
  uint32_t props = 0;
  Cursor cursor = Cursor::Unset;
  // Scroll position of a scrolling container (clamped to its content at
  // placement).
  float scrollX = 0, scrollY = 0;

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
  // Clears the record for reuse, keeping text buffers and animation lists.
  void clear();
};

}  // namespace weft::ui
