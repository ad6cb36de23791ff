// The description of one element for the current build pass. Nodes live in
// the runtime's arena and are reused in place by the same state from pass to
// pass, so their list and string capacities survive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "weft/ui/image_source.h"
#include "weft/ui/style.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

class engine;
class Painter;
struct state;

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
};

using DrawFunc = std::function<void(Painter&, Rect)>;

struct transformOp {
  bool rotate = false;
  float a = 0, b = 0;  // degrees, or x and y factors
};

struct node {
  // Hot for layout: links, results and the layout style first, so that a
  // layout pass touches as few cache lines per node as it can. The measuring
  // caches and the text live on the state (see state.h).
  node* parent = nullptr;
  node* first = nullptr;
  node* next = nullptr;
  state* st = nullptr;
  // Layout results: position relative to the parent until placement, then
  // absolute; border-box size; content extent of scrolling containers.
  float x = 0, y = 0, w = 0, h = 0, contentW = 0, contentH = 0;
  const TextLayout* textLayout = nullptr;
  uint32_t props = 0;
  int32_t nchild = 0;
  bool reusable = false;  // layout cache: this subtree may reuse its record
  bool laidOut = false;   // placed in this layout
  const Bitmap* bitmap = nullptr;
  const SVG* svg = nullptr;
  layoutStyle ls;
  textStyle ts;

  engine* rt = nullptr;
  uint64_t id = 0;
  bool keyed = false;
  node* last = nullptr;
  int32_t depth = 0;
  uint64_t epoch = 0;
  uint32_t serial = 0;
  int32_t slot = -1;

  paintStyle ps;
  DrawFunc draw, drawAfter;
  std::vector<transformOp> transforms;
  std::string label, description, tooltip, placeholder;
  const char* widget = "";
  Role role = Role::Automatic;
  bool checked = false;
  Fit fit = Fit::Contain;

  bool has(uint32_t p) const { return (props & p) != 0; }
  // Clears the record for reuse, keeping list and string capacities.
  void clear();
};

}  // namespace weft::ui
