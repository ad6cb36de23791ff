// Scene: one frame of a window as a flat display list. The painter appends
// Ops in painting order (plus the side tables they index); a renderer turns
// the list into pixels. Everything is in device pixels; colours are straight
// 8-bit sRGB and renderers premultiply them.
//
// Ops are fixed-size records compared field by field between frames (see
// Differ), so every field a kind does not use stays zero.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "weft/internal/scene/affine.h"
#include "weft/internal/scene/atlas.h"

namespace weft::scene {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

enum OpKind : uint8_t {
  kFill = 0,
  kShadow = 1,
  kGlyphs = 2,
  kImage = 3,
  kPushClip = 4,
  kPopClip = 5,
  kEffect = 6,
  kHole = 7,
};

enum PaintKind : uint8_t {
  kSolid = 0,
  kLinear = 1,       // Color → Color2 from (g0, g1) to (g2, g3), premultiplied sRGB
  kLinearOklab = 2,  // the same in Oklab
  kStripes = 3,      // direction (g0, g1), band width g2, period g3
  kLinearStops = 4,  // multi-stop linear, premultiplied sRGB
  kLinearStopsOklab = 5,
  kConic = 6,  // centre (g0, g1), start angle g2 (radians from straight up, clockwise)
  kConicOklab = 7,
  kRadial = 8,  // centre (g0, g1), radius g2
  kRadialOklab = 9,
};

// Only the first kMaxStops stops of a gradient are used.
inline constexpr int kMaxStops = 32;

struct Scene;

// A decoded video frame kept in the decoder's own layout; renderers convert
// it while sampling instead of expanding it to RGBA first.
struct VideoFrame {
  enum Format : uint8_t {
    kNV12 = 1,  // plane 0: W × H luma; plane 1: interleaved Cb, Cr at half width and height
  };
  enum Matrix : uint8_t { kBT601 = 0, kBT709 = 1 };
  uint8_t Format = kNV12;
  uint8_t YUV = kBT601;    // the YUV matrix (a Matrix)
  bool FullRange = false;  // false: luma 16..235 and chroma 16..240 (video range)
  int W = 0, H = 0;
  struct Plane {
    std::vector<uint8_t> Pix;
    int Stride = 0;  // bytes between rows
  };
  std::array<Plane, 2> Planes;
};

// A picture drawn by image ops: premultiplied RGBA, tightly packed. Renderers
// cache uploads by (id, version), so whoever changes Pix bumps version.
struct Image {
  uint64_t id = 0;
  uint64_t version = 0;
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
  // Set when the image is a canvas rendered from its own scene before the
  // scenes that show it are drawn.
  std::shared_ptr<weft::scene::Scene> Scene;
  uint64_t PixVersion = 0;  // the version Pix was last rendered or filled at
  bool Transient = false;   // pixels may be dropped after drawing; Restore refills them
  std::function<void(Image&)> Restore;
  std::shared_ptr<void> GPU;  // an optional native texture source (GPU renderer only)
  // When set, the picture is this video frame (W and H are its size) and
  // Pix is not used.
  std::shared_ptr<const VideoFrame> Surface;
};

// A new image with the next process-wide id and version 1, copying w × h
// premultiplied RGBA pixels whose rows are `stride` bytes apart.
std::shared_ptr<Image> NewImage(int w, int h, std::span<const uint8_t> pix, int stride);
// The next image id (ids start at 1 and are never reused).
uint64_t NextImageID();

struct Op {
  uint8_t Kind = kFill;
  weft::scene::Rect Rect;
  Affine Transform;
  std::array<float, 4> Radii{};  // top-left, top-right, bottom-right, bottom-left
  bool Continuous = false;
  weft::scene::Color Color, Color2;
  uint8_t Paint = kSolid;
  std::array<float, 4> Gradient{};
  std::array<uint32_t, 2> Stops{};  // [start, end) into Scene::Stops
  uint16_t Wide = 0;                // 1-based index into Scene::Wide
  std::array<float, 4> Border{};    // top, right, bottom, left
  weft::scene::Color BorderColor;
  bool Dashed = false;
  bool BorderPaint = false;  // the paint goes to the border; the fill is Color
  bool Inset = false;
  float Blur = 0;
  weft::scene::Rect Cast;
  std::array<float, 4> CastRadii{};
  uint32_t Start = 0, End = 0;  // glyph range, or effect index
  std::shared_ptr<weft::scene::Image> Image;
  weft::scene::Rect Src;
  bool Grayscale = false, Pixelated = false;
  float Opacity = 0;  // 0 is treated as 1: an op that never set it is opaque
};

struct Glyph {
  Affine Transform;
  float X = 0, Y = 0, W = 0, H = 0;
  uint16_t U = 0, V = 0, UW = 0, VH = 0;
  weft::scene::Color Color;
  uint16_t Wide = 0;
  bool Colored = false;   // from the colour atlas
  bool Subpixel = false;  // three coverages per pixel, stored in the colour atlas
  bool Thin = false;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct Stop {
  weft::scene::Color Color;
  float At = 0;
  friend bool operator==(const Stop&, const Stop&) = default;
};

struct WideColors {
  std::array<float, 4> Color{}, Color2{}, Border{};
  bool Set = false;
  friend bool operator==(const WideColors&, const WideColors&) = default;
};

struct TextParams {
  std::array<float, 4> GammaRatios{};
  float Contrast = 0, SubpixelContrast = 0;
  friend bool operator==(const TextParams&, const TextParams&) = default;
};

struct Op;
struct EffectOp;

// What is drawn behind an effect that reads its backdrop, reduced by Down
// and blurred (see BackdropOf): premultiplied R, G, B, A bytes covering Area
// of the target at 1 / Down of its resolution.
struct BackdropPixels {
  IRect Area;
  int Down = 1;
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
};

// What a CPU effect is given for one pixel.
struct EffectInput {
  const weft::scene::Scene* Scene = nullptr;
  const weft::scene::Op* Op = nullptr;
  const weft::scene::EffectOp* Effect = nullptr;
  std::span<const uint32_t> Uniforms;  // the effect op's uniform words
  std::span<const uint32_t> Instance;  // this instance's words (empty when not instanced)
  uint32_t Index = 0;                  // this instance's number
  Point Device;                        // the pixel centre in device pixels
  const BackdropPixels* Behind = nullptr;

  // The backdrop at a device point, sampled bilinearly: premultiplied R, G,
  // B, A in 0..1; transparent for effects that do not read their backdrop.
  std::array<float, 4> Backdrop(Point device) const;
};

// A CPU implementation of an effect: the premultiplied R, G, B, A (0..1) of
// the effect at `local`, a point in the op's own space (that of Op::Rect).
// The renderer multiplies it by the shape's and the clips' coverage and the
// op's opacity and blends it source-over.
using EffectPixelFn = std::array<float, 4> (*)(const EffectInput& in, Point local);

// One field of an effect's uniforms: it takes the next words of the op's
// uniform words (EffectOp::Uniforms) and, in the GPU shader, one register of
// the effect's constant buffer under Name.
struct EffectUniform {
  enum Type : uint8_t {
    kFloat = 1,  // kFloat..kFloat4: that many words, each the bits of a 32-bit float
    kFloat2 = 2,
    kFloat3 = 3,
    kFloat4 = 4,
    kColor = 5,  // one word R | G << 8 | B << 16 | A << 24, as a float4 of bytes / 255
  };
  std::string_view Name;
  uint8_t Type = kFloat;
};

// A custom effect. The setup draws none. Renderers draw an effect only when
// they can run it (the CPU renderer: when CPU is set; the Direct3D renderer:
// when HLSL is set and compiles, and the op is not instanced); damage
// accounts for effects that read their backdrop either way.
//
// HLSL contract. HLSL holds statements (not a function) that the Direct3D
// renderer places in a block of its pixel shader, once per pixel centre the
// op's shape covers. They read
//   float2 local     the point in the op's own space (that of Op::Rect)
//   float2 device    the pixel centre in device pixels
//   float4 backdrop  what is drawn behind at `device`: premultiplied R, G, B,
//                    A in 0..1, sampled as EffectInput::Backdrop does
//                    (transparent unless Backdrop is set)
//   float4 OpRect    the op's Rect (x, y, width, height)
//   <Uniforms>       each field by its name: float, float2, float3 or float4
//   Image0..Image3   Texture2D<float4> of EffectOp::Images (premultiplied
//                    R, G, B, A; read them with Load), sizes in ImageSize0..3
//                    (width, height, 0, 0; zero for a missing image or a
//                    video frame)
// and assign `float4 color` (premultiplied R, G, B, A in 0..1; transparent
// when left alone). The renderer multiplies it by the shape's and the
// clips' coverage and the op's opacity and blends it source-over, as the
// CPU renderer does with the CPU function's result. The statements must
// keep to what Wine's compiler accepts: no functions, no `?:`, no early
// return or discard, no asfloat; names beginning with "weft_" are reserved.
//
// An Effect is a fixed description (usually a constant): renderers keep its
// compiled shader by its address, so it must outlive them and not change.
struct Effect {
  std::string_view Name;
  bool Backdrop = false;  // reads what is already drawn behind it
  EffectPixelFn CPU = nullptr;
  std::string_view HLSL = {};
  std::span<const EffectUniform> Uniforms = {};
};

struct EffectOp {
  const weft::scene::Effect* Effect = nullptr;
  float Blur = 0;
  std::array<float, 21> Params{};
  std::array<uint32_t, 2> Uniforms{};  // [start, end) into Scene::Words
  std::array<std::shared_ptr<weft::scene::Image>, 4> Images;
  std::array<uint32_t, 2> Glyphs{};
  Point Origin;
  uint32_t Instances = 0, InstanceWords = 0;
  std::array<uint32_t, 2> Instance{};  // [start, end) into Scene::Words
};

struct Scene {
  int64_t Width = 0, Height = 0;
  float Scale = 1, Zoom = 1;
  weft::scene::Color Clear, Background;
  std::vector<Op> Ops;
  std::vector<weft::scene::Glyph> Glyphs;
  std::vector<weft::scene::Stop> Stops;
  std::vector<EffectOp> Effects;
  std::vector<uint32_t> Words;
  std::vector<WideColors> Wide;
  TextParams Text;
  // The shared atlases the glyphs point into; owned by the text system.
  const Atlas* MaskAtlas = nullptr;
  const Atlas* ColorAtlas = nullptr;
  std::vector<std::shared_ptr<weft::scene::Image>> Canvases;
  Point Drawn;  // when not zero, the extent actually drawn into the target

  // Calls fn for each canvas the scene shows, depth first (a canvas after
  // the canvases it shows), each once.
  void EachCanvas(const std::function<void(Image&)>& fn) const;
};

}  // namespace weft::scene
