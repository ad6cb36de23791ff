// Blurred images (image ops with Blur > 0) are not blurred while drawing.
// Once per frame the visible part of the picture is drawn unblurred at
// device resolution, reduced by averaging f × f blocks and blurred
// separably (BlurDown with the factor and radius BackdropOf gives for the
// blur), and that reduced picture is then drawn, unblurred and scaled back
// by f, over the op's device box. Every renderer draws blurred images
// through these two functions, so they agree on the pixels.
//
// Threads: pure functions; the source image is only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// Whether `op` is drawn through a pre-blurred picture: an image op with a
// picture and a blur.
bool IsBlurredImage(const scene::Op& op);

// The device box the pre-blurred picture of `op` covers on a w × h target:
// the op's transformed bounds rounded out and cut to the target.
scene::IRect BlurredImageBox(int64_t w, int64_t h, const scene::Op& op);

// The pre-blurred picture of blurred image op `op` on a w × h target
// (premultiplied R, G, B, A, reduced by the blur's factor; id and version
// are left 0 for the caller), or null when the op shows nothing there.
std::shared_ptr<scene::Image> BlurImage(int64_t w, int64_t h, const scene::Op& op);

// The plain image op that draws `picture` (BlurImage's answer for `op` on
// the same target): untransformed over the device box, with square corners,
// no blur, and the exact reduced size as its source (the last block of a
// row or column may be partial). Opacity, tint and sampling stay the op's.
scene::Op BlurredImageOp(int64_t w, int64_t h, const scene::Op& op,
                         std::shared_ptr<scene::Image> picture);

// The pre-blurred pictures of a renderer, kept from frame to frame: one per
// blurred image op, told apart by its source image and how many ops of the
// scene showed that image before it. A picture is made again only when its
// source's version, the target's size or the way the op places or samples
// the source changed (opacity and tint are applied when drawing, so they do
// not count). A picture keeps its id across remakes; each remake has the next
// version, so a renderer that mirrors pictures replaces them.
//
// Threads: one renderer's; not shared.
class BlurredPictures {
 public:
  // A frame of `s` on a w × h target that redraws `areas` (`bounds`: the
  // per-op device bounds): `pictures` gets one entry per op, the picture of
  // each blurred image op (IsBlurredImage) and null for the others. A
  // picture that must be made again while nothing of its op is redrawn is
  // null too (the old one is kept for later), as is one whose op shows
  // nothing on the target. Pictures of ops the scene no longer holds are
  // dropped.
  void Update(int64_t w, int64_t h, const scene::Scene& s, std::span<const scene::IRect> bounds,
              std::span<const scene::IRect> areas,
              std::vector<std::shared_ptr<scene::Image>>& pictures);
  void Clear();

 private:
  std::shared_ptr<scene::Image> picture(const scene::Op& op, bool drawn);

  struct slot {
    scene::Op from;        // the op it was made for, without its image
    uint64_t version = 0;  // of the source image
    int64_t width = 0, height = 0;
    std::shared_ptr<scene::Image> picture;  // null until first made
    uint64_t id = 0;                        // kept across remakes
    uint64_t seen = 0;                      // the last frame that held the op
  };
  std::map<std::pair<uint64_t, uint32_t>, slot> slots_;
  std::map<uint64_t, uint32_t> occurrences_;  // this frame's, per source id
  int64_t width_ = 0, height_ = 0;
  uint64_t frame_ = 0;
};

}  // namespace weft::raster
