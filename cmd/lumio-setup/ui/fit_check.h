// Test support: a laid-out wizard frame as a flat list of elements named by
// their key paths, and the fit rules every screen must keep at every size:
// nothing outside the window's client area or outside its parent's content
// box (unless an ancestor clips it or it is placed absolutely), and single-line texts that do not
// fit end in an ellipsis instead of spilling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weft/ui/host.h"
#include "weft/ui/node.h"

namespace lumio::setup::testing {

struct shownElement {
  uint64_t id = 0;
  std::string key;   // "" when unkeyed; "?<id>" for a key outside the wizard's vocabulary
  std::string path;  // the keys from the root down, joined by "/"
  weft::ui::Kind kind = weft::ui::Kind::Box;
  std::string text;  // text elements
  float x = 0, y = 0, w = 0, h = 0;
  // Padding plus border on each side (top, right, bottom, left): children
  // belong inside the box less these.
  float inset[4] = {0, 0, 0, 0};
  int parent = -1;       // index in the frame's list
  bool clipped = false;  // an ancestor clips its children
  bool singleLine = false, truncated = false;
  bool disabled = false;
  bool absolute = false;
  bool moving = false;  // its box moves toward its laid-out one (a transition)
};

struct shownFrame {
  float W = 0, H = 0;
  std::vector<shownElement> elements;  // in tree order

  const shownElement* byKey(std::string_view key) const;
  // The texts of the elements inside the one keyed `key` (all texts when the
  // key is empty), in tree order.
  std::vector<std::string> textsUnder(std::string_view key) const;
  bool hasText(std::string_view text) const;
  std::vector<std::string> keys() const;
};

// Copies the laid-out tree of a presented frame.
shownFrame snapshotFrame(const weft::ui::presentedFrame& f);

// Whether `key` is one the wizard's view gives an element.
bool knownKey(std::string_view key);

// Every broken fit rule, one line each, naming the element by its key path.
std::vector<std::string> fitProblems(const shownFrame& f);

}  // namespace lumio::setup::testing
