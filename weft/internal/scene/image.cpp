/*
 * Creates images with process-wide ids and walks the canvas images a scene shows. NewImage copies
 * caller pixels row by row into a tightly packed buffer. EachCanvas recurses through each canvas's
 * own scene with one shared set of visited images, so the callback sees an image after everything
 * it shows.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "weft/internal/scene/scene.h"

namespace weft::scene {

uint64_t NextImageID() {
  static std::atomic<uint64_t> next{1};
  // Relaxed ordering is enough because the counter only has to hand out distinct values.
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<Image> NewImage(int w, int h, std::span<const uint8_t> pix, int stride) {
  auto img = std::make_shared<Image>();
  img->id = NextImageID();
  img->version = 1;
  img->W = std::max(w, 0);
  img->H = std::max(h, 0);
  // Pixels are four bytes, so a 3-pixel-wide image has 12-byte rows whatever the input stride.
  const size_t row = size_t(img->W) * 4;
  img->Pix.assign(row * img->H, 0);
  for (int y = 0; y < img->H; y++) {
    const size_t off = size_t(y) * size_t(stride);
    if (stride < 0 || off + row > pix.size()) break;  // short input: the rest stays clear
    std::memcpy(&img->Pix[y * row], pix.data() + off, row);
  }
  img->PixVersion = 1;
  return img;
}

namespace {

void visit(const Scene& s, const std::function<void(Image&)>& fn,
           std::unordered_set<const Image*>& seen) {
  auto canvas = [&](const std::shared_ptr<Image>& img) {
    // The image is marked seen before recursing, so a canvas whose scene shows itself, directly or
    // through others, stops instead of looping.
    if (!img || !img->Scene || !seen.insert(img.get()).second) return;
    visit(*img->Scene, fn, seen);
    // Called after the recursion, so a canvas comes after the canvases it shows.
    fn(*img);
  };
  for (const auto& c : s.Canvases) canvas(c);
  for (const Op& op : s.Ops) canvas(op.Image);
  for (const EffectOp& e : s.Effects)
    for (const auto& img : e.Images) canvas(img);
}

}  // namespace

void Scene::EachCanvas(const std::function<void(Image&)>& fn) const {
  std::unordered_set<const Image*> seen;
  visit(*this, fn, seen);
}

}  // namespace weft::scene
