// The paint walk: turns the runtime's laid-out node tree into the frame's
// scene, element by element in tree order, with the Painter. It is attached
// to a runtime through its paint seam and lives as long as the runtime.
//
// Steps of one element (numbered the same in paint_walk.cpp):
//   1. transform and theme; 2. (no 3-D back faces in this toolkit);
//   3. (no clip shapes); 4. opacity, disabled dimming, and a group canvas
//   for 5-8 when the element is translucent with children or blurred;
//   5. visibility against the clip; 6. outer shadows, background and
//   border, inner shadows, the Draw callback, content (text, image, icon);
//   7. children inside the element's clip, culled when they cannot show;
//   8. deferred border, draw-after callback, focus ring; 9. restore.
//
// Draw callbacks that ask for frames are recorded as animated parts: on a
// repaint-only frame only they run again and their operations replace the
// ones they emitted before; everything else of the scene is kept. A group
// (see paint_group.h) paints into a canvas of its own; when an animated part
// lies inside one, a repaint-only frame paints the whole tree instead.
//
// UI thread only; the scene is valid until the next paint.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "weft/internal/scene/scene.h"
#include "weft/ui/paint_group.h"
#include "weft/ui/painter.h"

namespace weft::text {
class System;
}

namespace weft::ui {

class engine;
struct node;
class pictureCache;

class paintWalk {
 public:
  paintWalk(engine* rt, text::System* text);
  ~paintWalk();

  // Paints the runtime's tree (repaintOnly: only the animated parts, when
  // that is possible) and answers the scene.
  const scene::Scene& paint(bool repaintOnly);
  // Paints `root` laid out in a width × height window at `scale` (tests and
  // benchmarks drive the walk without a runtime this way).
  const scene::Scene& paintTree(const node* root, float width, float height, float scale,
                                std::shared_ptr<const Theme> theme);

  Painter& painter() { return painter_; }
  const scene::Scene& scene() const { return scene_; }
  // How many animated parts the last full paint recorded.
  size_t animatedParts() const { return parts_.size(); }

 private:
  struct saved {
    float opacity;
    scene::Affine transform;
    std::shared_ptr<const Theme> theme;
    scene::Rect clip;
    state* current;
  };
  // A Draw callback that asked for frames, with what it needs to run again.
  struct animatedPart {
    size_t opBegin, opEnd;
    DrawFunc draw;
    Rect box;
    float opacity;
    scene::Affine transform;
    scene::Rect clip;
    std::shared_ptr<const Theme> theme;
    state* st;
  };

  // An element lifted above everything else: painted after the whole tree,
  // outside its ancestors' clips, with their transform and opacity.
  struct liftedElement {
    const node* n;
    float opacity;
    scene::Affine transform;
    std::shared_ptr<const Theme> theme;
    state* current;
  };

  // A group being painted into its canvas: how its space maps into the
  // window's scene, and its opacity there.
  struct openGroup {
    scene::Affine toScene;
    float opacity = 1;
  };

  // Steps 1-4 and 9 of an element; body() does 5-8, group() wraps them
  // in a canvas (paint_group.cpp).
  void element(const node* n);
  void body(const node* n);
  void group(const node* n);
  void background(const node* n, const scene::Rect& box, bool withBorder);
  void shadows(const node* n, const scene::Rect& box, bool inset);
  void callback(const DrawFunc& f, const Rect& box);
  void text(const node* n);
  void textInput(const node* n);
  void image(const node* n);
  void icon(const node* n);
  void focusRing(const node* n, const scene::Rect& box);
  void scrollbars(const node* n);
  bool repaintParts();
  // Ends a paint into `s`: text parameters, the text and picture frames.
  void finish(scene::Scene& s);

  engine* rt_;
  text::System* text_;
  Painter painter_;
  scene::Scene scene_;
  std::unique_ptr<pictureCache> pictures_;
  std::vector<animatedPart> parts_;
  std::vector<liftedElement> lifted_;
  const node* lifting_ = nullptr;
  scene::Scene rep_;  // a repaint-only frame: the full one with its parts redone
  const scene::Scene* out_ = &scene_;
  bool wholeNext_ = false;  // a frame request came from outside a callback
  groupCanvases canvases_;
  std::vector<openGroup> open_;  // innermost last
  uint64_t paintSerial_ = 0;     // one per painting of the tree (retries count)
  scene::TextParams textParams_;
  bool partsInGroup_ = false;  // an animated part was painted inside a group
  uint64_t frame_ = 0;
};

// Attaches a paint walk to `rt`'s paint seam; the runtime then hands every
// frame's scene to its host. `text` is the system the runtime measures with.
void attachPainter(engine& rt, text::System& text);

}  // namespace weft::ui
