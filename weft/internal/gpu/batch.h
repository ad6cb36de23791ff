// What the GPU renderer draws: instanced quads and the batches (draw calls)
// that group them. Plain data, shared by the platform-independent builder
// and the Direct3D 11 renderer.
//
// One instance is fourteen vectors of four floats. Every instance is drawn
// as the device quad of its shape (rounded out to whole pixels, limited by
// its Clip rectangle when it has one); the pixel shader evaluates coverage,
// paint and clip for each pixel centre exactly as the CPU rasteriser does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace weft::gpu {

using Vec4 = std::array<float, 4>;

// Meaning of the vectors (by the part kind in Params[0]):
//   Rect      the shape's box in its own space (fills, shadows, images: the
//             op's Rect; glyphs: the destination box)
//   Radii     fitted corner radii (top-left, top-right, bottom-right, bottom-left)
//   Inner     fills: the border's inner radii; shadows: the cast shape's
//             radii; glyphs: the straight text colour and the contrast;
//             video frames: the YUV matrix's kr, kb and the full-range flag
//   Color     premultiplied colour (× opacity); images: the tint × opacity;
//             effects: the opacity
//   Color2    premultiplied second colour (stripes)
//   Border    fills: border widths (top, right, bottom, left); shadows: the
//             cast rectangle; video frames: the clamped chroma sample range
//   Grad      paint geometry; shadows: blur-box radius, σ and the cast
//             flag; images: the clamped source texel range
//   UV        glyphs: the atlas box; images: the source rectangle; fills:
//             the premultiplied border colour; effects: the op's Rect
//   Clip      device rectangle of the analytic clip (also limits the quad)
//   ClipRadii its corner radii
//   Params    part kind, paint kind, flags (see kFlag*), stops (first × 64 + count)
//   Transform0..2  rows of the device-to-local matrix; Transform0[3] marks
//             a transformed instance
struct Instance {
  Vec4 Rect{}, Radii{}, Inner{}, Color{}, Color2{}, Border{}, Grad{}, UV{}, Clip{}, ClipRadii{},
      Params{}, Transform0{}, Transform1{}, Transform2{};
};
static_assert(sizeof(Instance) == 14 * 16);

enum Part : uint8_t {
  kPartFill = 0,
  kPartShadow = 1,
  kPartGlyph = 2,
  kPartImage = 3,
  kPartImagePixelated = 4,
  kPartSubpixel = 5,
  kPartEffect = 6,  // a custom effect, drawn by the effect's own shader
};

// Bits of Params[2].
enum Flag : uint32_t {
  kFlagContinuous = 1 << 0,   // the shape has continuous-curvature corners
  kFlagBorder = 1 << 1,       // a visible border
  kFlagDashed = 1 << 2,       // the border is dashed
  kFlagBorderPaint = 1 << 3,  // the paint goes to the border, the fill is Color
  kFlagNoFill = 1 << 4,       // only the border draws
  kFlagInset = 1 << 5,        // inner shadow
  kFlagClip = 1 << 6,         // the analytic clip applies
  kFlagClipContinuous = 1 << 7,
  kFlagGrayscale = 1 << 8,
  kFlagColored = 1 << 9,    // a colour glyph
  kFlagThin = 1 << 10,      // light-on-dark boost for thin glyphs
  kFlagFastText = 1 << 11,  // glyph coverage needs no correction
  kFlagHole = 1 << 12,      // punches the shape out of the target
  kFlagPainted = 1 << 13,   // glyphs coloured by the op's paint
  kFlagTransformedGlyph = 1 << 14,
  kFlagMaskPass = 1 << 15,     // draws into a clip mask: the quad is the Clip rectangle
  kFlagMask = 1 << 16,         // multiply by the bound clip mask
  kFlagTinted = 1 << 17,       // images: Color is a tint, not only the opacity
  kFlagTranslucent = 1 << 18,  // the op's opacity is below 1
  kFlagVideo = 1 << 19,        // images: a video frame (luma in the image, chroma apart)
};

// Batch classes, in the order the summary counts them. Each has its own
// shader variant; the general one draws everything.
enum BatchClass : uint8_t {
  kClassGeneral = 0,
  kClassPlain = 1,
  kClassFill = 2,
  kClassShadow = 3,
  kClassGlyph = 4,
  kClassSubpixel = 5,
  kClassImage = 6,
};
inline constexpr int kClassCount = 7;

struct Scissor {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const Scissor&, const Scissor&) = default;
};

struct Batch {
  uint32_t Start = 0, Count = 0;  // a range of instances
  gpu::Scissor Scissor;
  uint64_t Image = 0;     // image id sampled by the batch (0: none)
  uint64_t Chroma = 0;    // image id whose chroma plane is sampled (video frames; 0: none)
  uint32_t ClipMask = 0;  // 1-based index into BuildOutput::Masks, 0: none
  // Effect batches (one instance each, never joined): the effect op's index
  // in Scene::Effects + 1 (0: not an effect batch); whether it reads the
  // backdrop, which BuildOutput::Backdrops[Capture - 1] describes; the
  // shader, 1-based into BuildOutput::Effects; the image ids of its four
  // images (0: none); its constant-buffer registers, [start, end) into
  // BuildOutput::Uniforms. The summary counts them as general.
  uint32_t Effect = 0;
  bool Backdrop = false;
  uint32_t Capture = 0;
  uint32_t Shader = 0;
  std::array<uint64_t, 4> Textures{};
  std::array<uint32_t, 2> Uniforms{};
  bool Hole = false;
  bool Opaque = false;  // drawn without blending (opaque cores, area clears)
  uint8_t Class = kClassGeneral;
  bool Continuous = false;
};

// The widest backdrop blur the shaders take (taps on each side, in reduced
// pixels); effects whose backdrop needs more are left out.
inline constexpr int kMaxBackdropRadius = 64;

// A clip that the shader cannot evaluate analytically: the pushed clip
// shapes are drawn (multiplied) into a target-sized coverage texture first.
struct ClipMask {
  uint32_t Start = 0, Count = 0;  // instances in BuildOutput::MaskInstances
  gpu::Scissor Box;               // where the mask can be non-zero
};

}  // namespace weft::gpu
