// Element transitions: animated changes of an element's laid-out box,
// colours and shadows, and its entry and exit motions. A record is kept per
// element id while the element is built or its exit is still moving.
//
// Each full frame, on the window's UI thread:
//   1. beforeLayout (after the last build pass): records are made for the
//      elements built with a Transition; an element with an exit motion that
//      was not built becomes a ghost: its last node, with its subtree, goes
//      back into its old parent, marked leaving (no input), and the states
//      under it are kept until the exit ends.
//   2. collapseSizes (after layout): collapsing elements get their shown
//      size on their parent's main axis; when that changes anything the
//      runtime lays the tree out once more.
//   3. afterLayout: every record's eight channels (offset x and y, width,
//      height, opacity, scale, rotation, blur) and its colour and shadow
//      progress move toward the laid-out state (or the exit state), and the
//      shown state is written onto the node (box, opacity, transform, blur,
//      colours, shadows). Ghosts whose exit ended leave the tree.
// While anything moves the runtime is marked animating.
//
// Shared elements: when an element with a Match key stops being built in the
// frame another element with the same key appears, the new one does not
// enter: it starts from the box, opacity, transform, colours and shadows the
// old one showed and moves to its own place, and the old one is gone at once
// (it plays no exit). With Fly the new element is lifted above everything
// else while it travels; with ScaleContent a shown size that differs from the
// laid-out one is drawn by scaling the content instead of laying it out again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "weft/ui/animation.h"
#include "weft/ui/channel.h"
#include "weft/ui/color.h"
#include "weft/ui/node.h"
#include "weft/ui/style.h"

namespace weft::ui {

class engine;
struct state;

enum class collapseAxis : uint8_t { None, Width, Height };

// The eight animated values of a transitioned element.
enum motionValue : int { MvX, MvY, MvW, MvH, MvAlpha, MvScale, MvRotate, MvBlur, MvCount };

// What a departing shared element showed last, for the element that takes
// its place. The box is in window coordinates.
struct matchSource {
  float x = 0, y = 0, w = 0, h = 0;
  float alpha = 1, scale = 1, rotate = 0, blur = 0;
  Color colors[3];
  std::vector<shadow> shadows;
};

struct transitionRecord {
  uint64_t id = 0;
  ElementTransition t;
  uint64_t builtFrame = 0, laidFrame = 0;
  node* n = nullptr;  // this frame's node, or the ghost
  uint64_t parent = 0;
  uint64_t prevSibling = 0;  // the sibling built before it (where a ghost goes back)
  int32_t index = 0, depth = 0;
  // The last laid-out box, relative to the parent.
  float relX = 0, relY = 0, w = 0, h = 0;
  // The last shown box, in window coordinates.
  float shownX = 0, shownY = 0, shownW = 0, shownH = 0;
  // Set for a fresh shared element that takes over from a departed one;
  // cleared once its channels start from it.
  std::optional<matchSource> from;
  bool flying = false;  // lifted while it travels (Fly)
  // MvX, MvY: offset from the laid-out position; the others: the shown value.
  channel ch[MvCount];
  bool entering = false;  // moving from its entry motion
  bool held = false;      // waiting for exiting siblings (AfterExits)
  bool exiting = false;   // a ghost moving to its exit motion
  bool rejoined = false;  // built again while it was exiting
  collapseAxis collapse = collapseAxis::None;
  // The element's own layout style, opacity, blur and transforms as its last
  // build gave them: every frame of a ghost starts from them.
  layoutStyle builtStyle;
  float builtOpacity = 1, builtBlur = 0;
  std::vector<transformOp> builtTransforms;
  // Background, border and text colour: targets, sources and shown values.
  Color colorTo[3], colorFrom[3], colorShown[3];
  channel colorProgress;
  std::vector<shadow> shadowTo, shadowFrom, shadowShown;
  channel shadowProgress;
};

class transitionLayer {
 public:
  explicit transitionLayer(engine& rt) : rt_(rt) {}

  void beforeLayout(bool resized);
  // Answers whether a collapsing element's shown size changed the layout
  // (the runtime then lays the tree out again).
  bool collapseSizes(bool resized);
  void afterLayout(bool resized);

  // For tests and diagnostics.
  const transitionRecord* find(uint64_t id) const;
  // Whether the element's shown box is still moving toward its laid-out one.
  bool boxMoving(uint64_t id) const;
  size_t size() const { return records_.size(); }

 private:
  void collect();
  // Shared elements: the Match keys of this frame's fresh elements, and the
  // hand-over from a departed element to the one with its key.
  void arrivals(std::vector<std::string_view>& keys) const;
  bool handOver(const transitionRecord& departed, const std::vector<std::string_view>& keys);
  void takeHandedOver(transitionRecord& r);
  void startFrom(transitionRecord& r, const float rest[MvCount]);
  void leave(transitionRecord& r, const node* parent);
  node* builtParent(const transitionRecord& r) const;
  void placeGhost(transitionRecord& r, node* parent);
  void dropGhost(transitionRecord& r);
  bool exitingSibling(uint64_t parent) const;
  void releaseHeld();
  void follow(transitionRecord& r, bool resized);
  void show(transitionRecord& r);
  void showColors(transitionRecord& r, bool jump);
  void showShadows(transitionRecord& r, bool jump);

  engine& rt_;
  std::unordered_map<uint64_t, transitionRecord> records_;
  std::vector<transitionRecord*> order_;  // this frame's records, parents first
  std::vector<transitionRecord*> all_;    // scratch: every record, parents first
  // What departed shared elements showed, by Match key, for this frame.
  std::vector<std::pair<std::string, matchSource>> handed_;
};

// The entering animation of a transition and its exit timing.
Animation enterAnimation(const ElementTransition& t);
Animation exitAnimation(const ElementTransition& t);

}  // namespace weft::ui
