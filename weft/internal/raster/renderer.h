// The CPU rasteriser: draws a Scene into a premultiplied B, G, R, A buffer,
// redrawing only what changed since the previous frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "weft/internal/raster/blurred_image.h"
#include "weft/internal/raster/image.h"
#include "weft/internal/raster/worker.h"
#include "weft/internal/scene/differ.h"
#include "weft/internal/scene/scene.h"

namespace weft::raster {

// Draws scenes: folds translations, pre-blurs images, plans bands and runs
// the workers. Keeps its scratch between frames.
class Drawer {
 public:
  // Draws ops of `s` into each of `areas` of `target`; `bounds` are the
  // per-op device bounds. `clear` clears each area first.
  void Draw(const Image& target, const scene::Scene& s, std::span<const scene::IRect> bounds,
            std::span<const scene::IRect> areas, bool clear);

  // How many participants the last area used (for tests and statistics).
  int LastWorkers() const { return last_workers_; }

 private:
  int plan(const scene::Scene& s, const scene::IRect& area, bool effects, int& rows) const;
  // The pre-blurred picture of each blurred image op that is drawn, made
  // again only when what it shows changed.
  void preBlur(const Image& target, const scene::Scene& s, std::span<const scene::IRect> bounds,
               std::span<const scene::IRect> areas);

  std::vector<Worker> workers_;
  scene::Scene folded_;
  std::vector<scene::IRect> folded_bounds_;
  BlurredPictures pictures_;
  std::vector<std::shared_ptr<scene::Image>> blurred_;  // per op: its picture, or null
  std::vector<std::array<int32_t, 2>> occluders_;
  std::vector<size_t> splits_;      // ops that are effects with a CPU implementation
  scene::BackdropPixels backdrop_;  // what the current effect reads
  int last_workers_ = 0;
};

// The canvases a scene shows (images drawn from their own scenes), rendered
// into their images with a renderer kept per canvas while it is shown, so
// an unchanged canvas costs a diff. Any renderer of the scene uses it
// before drawing.
class CanvasRenderer {
 public:
  CanvasRenderer();
  ~CanvasRenderer();
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  // Renders the canvases `s` shows, inner ones first; an image whose pixels
  // changed gets a new version. Renderers of canvases no longer shown are
  // dropped.
  void Render(const scene::Scene& s);
  void Release();

 private:
  struct Canvas;
  std::unordered_map<uint64_t, std::unique_ptr<Canvas>> canvases_;
  uint64_t frame_ = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the frame; answers the rectangles of the target that changed
  // (what the window must present).
  std::span<const scene::IRect> Render(const scene::Scene& s);
  // The next render is complete.
  void Invalidate();
  // Frees the pixels and every cache.
  void Release();

  const Image& Target() const { return target_; }
  const Drawer& drawer() const { return drawer_; }

 private:
  friend class CanvasRenderer;
  // Render without the canvases: the canvas renderer has drawn the ones a
  // canvas shows already, inner ones first.
  std::span<const scene::IRect> draw(const scene::Scene& s);

  PixelMemory memory_;
  Image target_;
  scene::Differ differ_;
  std::vector<scene::IRect> damage_;
  Drawer drawer_;
  CanvasRenderer canvases_;
};

// One-shot full render of `s` into a caller's image (cleared first). The
// canvases the scene shows are rendered into their images first.
void Render(const Image& image, const scene::Scene& s);

// Draws `s` over what `image` already holds, without clearing: composites an
// off-screen layer. Canvases are rendered first, as for Render.
void Over(const Image& image, const scene::Scene& s);

}  // namespace weft::raster
