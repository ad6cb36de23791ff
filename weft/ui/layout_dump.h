// The layout dump: with WEFT_LAYOUT_DUMP=<file> set, the runtime appends one
// JSON line per presented full frame (not per repaint):
//   {"frame": N, "scale": S, "size": [W, H],
//    "elements": [{"key": K, "box": [x, y, w, h], "text": T}, ...]}
// with the client area's logical size and every keyed element in tree order: K is its key path
// (the keys of its keyed ancestors and its own, from the root down, joined with "/"), the box
// is in logical pixels relative to the client area, T is given for texts and
// text inputs (the text shown), "checked" for elements with a checked state
// (check boxes, switches), and "focused": true on the element with focus. Elements leaving with an
// exit motion, and everything else excluded from input, are left out: they are not there to be
// clicked. Scripts that drive a window find their targets here by key.
// For fit checks an element also carries "content": [x, y, w, h] (its box less padding and
// border, where those are not zero), "clipped": true when an ancestor clips or scrolls it, and
// "absolute": true when it, or an unkeyed container between it and its nearest keyed
// ancestor, is placed absolutely, and "moving": true when one of those boxes is still moving
// toward its laid-out place and size (a transition; its relations are not final yet). Hidden
// elements are left out.
//
// Off by default; when off the runtime keeps no key names and writes nothing.
// Threads: the window's UI thread. Several windows of one process may share
// the file: each line is written whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/file.h"

namespace weft::ui {

struct node;
class transitionLayer;

class layoutDump {
 public:
  // The dump the environment asks for, or null (the variable unset or empty;
  // a file that cannot be opened is reported once on stderr).
  static std::unique_ptr<layoutDump> fromEnvironment();
  // Appends to path; null when the file cannot be opened.
  static std::unique_ptr<layoutDump> open(const std::string& path);

  // Appends the line of one frame and flushes it.
  void write(const node* root, uint64_t frame, float width, float height, float scale,
             uint64_t focused, const transitionLayer* transitions);

  // The line of one frame, without its line end.
  static std::string line(const node* root, uint64_t frame, float width, float height, float scale,
                          uint64_t focused, const transitionLayer* transitions = nullptr);
  // The name a key is listed under: strings as written, other keys in their
  // printed form (printed is the diagnostic form, strings quoted).
  static std::string keyName(std::string_view printed);

 private:
  explicit layoutDump(base::File f) : file_(std::move(f)) {}
  base::File file_;
};

}  // namespace weft::ui
