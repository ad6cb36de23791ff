// Group compositing: an element whose children may overlap and that is drawn
// translucent, or an element that is blurred, is painted into a canvas of its
// own (an image rendered from its own scene, sharing the frame's atlases).
// The scene around it then shows the canvas as one image op with the group's
// opacity, blur and transform, so overlapping parts blend once, as one layer.
//
// The group's content is painted in the element's own device space (before
// its transform and its ancestors'), so a group that only moves, scales or
// fades keeps an unchanged canvas: its renderer then costs a diff and the
// frame only composites the image again.
//
// UI thread only, like the paint walk that owns these.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "weft/internal/scene/scene.h"

namespace weft::ui {

struct node;

// Whether `n` is painted as a group, given its own opacity after dimming: it
// has children that could overlap (a text's children are part of its one
// glyph run) and is translucent, or it is blurred.
bool paintsAsGroup(const node* n, float ownOpacity);

// The canvas images of groups, kept per element id while the element keeps
// being painted as a group, so that the canvas renderer keeps its renderer
// (and differ) for it across frames.
class groupCanvases {
 public:
  // The canvas for element `id` in paint number `paint`: the one it had,
  // or a new one. An id met twice in one paint (an exit ghost beside its
  // successor) gets a fresh canvas for the second.
  std::shared_ptr<scene::Image> take(uint64_t id, uint64_t paint);
  // Forgets the canvases not taken in paint number `paint`.
  void sweep(uint64_t paint);
  size_t size() const { return byId_.size(); }

 private:
  struct entry {
    std::shared_ptr<scene::Image> image;
    uint64_t paint = 0;
  };
  std::unordered_map<uint64_t, entry> byId_;
};

// Empties a canvas scene for painting: transparent, the parent's atlases
// and scale, the given text parameters.
void startCanvas(scene::Scene& canvas, const scene::Scene& parent, const scene::TextParams& text);

// The device pixels the ops of `s` may touch (clips applied), or empty.
scene::IRect drawnBounds(const scene::Scene& s);

// Moves everything `s` draws by whole device pixels.
void shiftScene(scene::Scene& s, int dx, int dy);

}  // namespace weft::ui
