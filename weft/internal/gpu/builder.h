// The GPU renderer's frame builder: turns a scene into instances and batches
// for the areas being redrawn. Platform-independent (its tables are tested
// natively); the Direct3D renderer only uploads and draws what it answers.
//
// Per area: the area is cleared to the scene's Clear colour (an opaque
// batch), then every op that reaches the area is emitted in op order, except
// ops lying entirely under an opaque fill drawn after them (culled). Clips
// that reduce to one rounded rectangle (plus whole-pixel rectangles, which
// the scissor takes) stay analytic; others become clip masks. Large opaque
// fills are split into an opaque core drawn without blending and edge
// bands. Instances join the previous batch when nothing between them
// differs (scissor, opaque flag, clip mask, class, image, hole).
//
// Effects (scene::Effect) are drawn when they have HLSL and are not
// instanced: one batch per effect op, with its shader, images, uniform
// registers and, when it reads the backdrop, the area to capture first
// (BackdropOf of its bounds, as the CPU renderer reads it). Effects that
// cannot be drawn are left out, and said so on stderr once per effect.
// Video frames are drawn from their planes (luma as the image, chroma as
// the batch's Chroma).
//
// Blurred images are drawn as the plain image op of their pre-blurred
// picture (raster/blurred_image.h), made on the CPU before the areas are
// built. Pictures are kept per source image while their op is unchanged, so
// an unchanged one keeps its id and version and its texture is not uploaded
// again; a changed one keeps the id with the next version. Pictures whose op
// left the scene are dropped.
//
// Threads: one builder per renderer, used on the thread that renders.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "weft/internal/gpu/batch.h"
#include "weft/internal/raster/blurred_image.h"
#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {

// An opaque core is split out of a fill only when its part inside the area
// being drawn covers at least this many pixels...
inline constexpr int64_t kCoreMinPixels = 4096;
// ...and at least this fraction (1 / kCoreAreaDivisor) of that area.
inline constexpr int64_t kCoreAreaDivisor = 4;

struct BuildOutput {
  std::vector<Instance> Instances;
  std::vector<Batch> Batches;
  // Clip masks, drawn before the batches; each mask's instances are drawn
  // multiplied into a target-sized coverage texture cleared to 1.
  std::vector<ClipMask> Masks;
  std::vector<Instance> MaskInstances;
  std::vector<uint64_t> MaskImages;  // image sampled by each mask instance (0: none)
  // The effects the effect batches draw (Batch::Shader - 1), each once.
  std::vector<const scene::Effect*> Effects;
  // Constant-buffer registers of the effect batches (Batch::Uniforms).
  std::vector<Vec4> Uniforms;
  // Backdrops the effect batches read (Batch::Capture - 1): copy Area of
  // what is drawn so far, reduce it by Down, blur it with Sigma and Radius.
  std::vector<scene::Backdrop> Backdrops;
  // Gradient stops: two texels per stop (premultiplied colour; premultiplied
  // Oklab and position). Instances refer to them by first stop and count.
  std::vector<Vec4> Stops;
  // The pictures the builder made and the batches sample by id (pre-blurred
  // images), to be kept in step with their textures like the scene's images.
  std::vector<std::shared_ptr<const scene::Image>> Pictures;
  int Culled = 0;  // ops left out because opaque fills drawn later hide them
  int Cores = 0;   // opaque cores split out of fills

  void Clear();
  // "N instances in N batches (N opaque; by class general N, plain N, fill N,
  // shadow N, glyph N, subpixel N, image N), N ops culled, N opaque cores"
  std::string Summary() const;
};

class Builder {
 public:
  // Builds the frame. `bounds` are the per-op device bounds (scene::OpBounds
  // with a glyph reach of 1); `areas` the device rectangles to redraw.
  // Translations are folded first when the toolkit switched folding on.
  void Build(const scene::Scene& s, std::span<const scene::IRect> bounds,
             std::span<const scene::IRect> areas, BuildOutput& out);

  // Makes a class draw with the general shader (its variant is unusable);
  // its batches are then counted as general.
  void UseGeneral(uint8_t cls) {
    if (cls != kClassSubpixel) general_[cls] = true;  // sub-pixel glyphs need their own blending
  }
  bool UsesGeneral(uint8_t cls) const { return general_[cls]; }

  // Leaves an effect out from now on (its shader does not compile).
  void SkipEffect(const scene::Effect* e) { unusable_.insert(e); }

 private:
  struct ClipState;
  void buildArea(const scene::Scene& s, std::span<const scene::IRect> bounds,
                 const scene::IRect& area, BuildOutput& out);
  // Makes (or reuses) the pre-blurred picture of every blurred image op
  // that reaches one of `areas`, and the plain op drawing it.
  void preBlur(const scene::Scene& s, std::span<const scene::IRect> bounds,
               std::span<const scene::IRect> areas, BuildOutput& out);
  // The op emitted for op i: the plain op of its picture when blurred.
  const scene::Op& drawn(const scene::Scene& s, size_t i) const;

  // Whether the effect op i can be drawn; says why not once per effect.
  bool effectDrawable(const scene::Scene& s, size_t i);
  // Emits effect op i as its own batch.
  void addEffect(const scene::Scene& s, std::span<const scene::IRect> bounds, size_t i,
                 const ClipState& c, uint32_t mask, BuildOutput& out);

  std::array<bool, kClassCount> general_{};
  std::set<const scene::Effect*> unusable_, reported_;
  std::vector<bool> runnable_;  // per op of this frame: an effect to draw
  scene::Scene folded_;
  raster::BlurredPictures pictures_;
  std::vector<std::shared_ptr<scene::Image>> perOp_;  // this frame's picture per op
  std::vector<int32_t> blurOf_;                       // per op: index into blurOps_, or -1
  std::vector<scene::Op> blurOps_;                    // this frame's plain ops of pictures
};

// The class an instance is drawn with before any switch to the general
// shader.
uint8_t ClassOf(const Instance& in);

}  // namespace weft::gpu
