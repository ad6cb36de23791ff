/*
 * Turns a scene's op list into GPU instances and batches for each dirty area. Build may fold pure
 * translations into a copy of the scene. It then pre-blurs the ops that need it, decides which
 * effect ops the shaders can draw, and runs buildArea once for each area clipped to the target.
 * buildArea makes three passes: it records the clip state at every op, culls ops hidden behind
 * later opaque fills, and emits instances in op order through the emitter, merging consecutive
 * compatible instances into one batch. A clip becomes a scissor, one analytic rounded rectangle,
 * or a coverage mask built from all pushed clips.
 */
#include "weft/internal/gpu/builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "weft/internal/color/space.h"
#include "weft/internal/gpu/effect_shader.h"
#include "weft/internal/raster/blurred_image.h"
#include "weft/internal/raster/shape.h"
#include "weft/internal/raster/video.h"
#include "weft/internal/scene/fold.h"
#include "weft/internal/scene/geometry.h"

namespace weft::gpu {
namespace {

using scene::IRect;

// How many opaque fills drawn later an op is checked against.
constexpr size_t kMaxOccluders = 32;

// Opacity 0 on an op means unset and is treated as fully opaque.
float opacityOf(const scene::Op& op) { return op.Opacity == 0 ? 1.f : op.Opacity; }

// Converts a straight 8-bit colour to premultiplied floats, with the extra opacity folded into
// alpha; e.g. (255, 0, 0, 128) at opacity 0.5 gives alpha 0.251 and red 0.251.
Vec4 premultiply(const scene::Color& c, float opacity) {
  const float a = c.A / 255.f * opacity;
  return {c.R / 255.f * a, c.G / 255.f * a, c.B / 255.f * a, a};
}

Vec4 rectOf(const raster::Shape& s) { return {s.X, s.Y, s.W, s.H}; }
Vec4 rectOf(const IRect& r) {
  return {float(r.X0), float(r.Y0), float(r.X1 - r.X0), float(r.Y1 - r.Y0)};
}
Vec4 radiiOf(const raster::Shape& s) { return {s.r[0], s.r[1], s.r[2], s.r[3]}; }

// Gives an instance its analytic clip (none: null) and answers the flags
// the clip and a clip mask add.
uint32_t clipInstance(Instance& in, const raster::Shape* clip, bool mask) {
  uint32_t flags = mask ? uint32_t(kFlagMask) : 0u;
  if (clip) {
    in.Clip = {clip->X, clip->Y, clip->W, clip->H};
    in.ClipRadii = radiiOf(*clip);
    flags |= kFlagClip | (clip->continuous ? uint32_t(kFlagClipContinuous) : 0u);
  }
  return flags;
}

Scissor scissorOf(const IRect& r) { return {r.X0, r.Y0, r.X1, r.Y1}; }

// Flags are stored as a float; every bit up to 1 << 19 fits in a float's 24-bit mantissa, so
// reading them back through flagsOf loses nothing.
void setFlags(Instance& in, uint32_t flags) { in.Params[2] = float(flags); }
uint32_t flagsOf(const Instance& in) { return uint32_t(in.Params[2]); }

// The inverse transform as three matrix rows (device → local).
bool setTransform(Instance& in, const scene::Affine& t) {
  // An unset transform leaves the Transform rows zero, so Transform0[3] stays 0 and the instance
  // counts as untransformed. A transform that cannot be inverted answers false, and callers then
  // drop the instance.
  if (!t.Set) return true;
  const auto inv = t.Inverse();
  if (!inv) return false;
  const scene::Affine& m = *inv;
  if (!m.Set) return true;
  // Transform0[3] = 1 is the marker that transformed() and ClassOf read; the third row holds G, H
  // and the Behind flag as -1 or 1.
  in.Transform0 = {m.A, m.C, m.X, 1};
  in.Transform1 = {m.B, m.D, m.Y, 0};
  in.Transform2 = {m.G, m.H, m.Behind ? -1.f : 1.f, 0};
  return true;
}

bool transformed(const Instance& in) { return in.Transform0[3] != 0; }

// Appends the stops of a gradient paint (two-colour paints as two stops)
// with `opacity`; answers the reference kept in Params[3].
float addStops(const scene::Scene& s, const scene::Op& op, float opacity, std::vector<Vec4>& out) {
  struct S {
    scene::Color c;
    float at;
  };
  std::vector<S> list;
  const uint8_t kind = op.Paint;
  // Only paint kinds from kLinearStops to kRadialOklab read Stops[0..1], as a [start, end) range
  // into the scene's stops capped at kMaxStops. A range that is reversed or runs past the list is
  // ignored.
  if (kind >= scene::kLinearStops && kind <= scene::kRadialOklab) {
    const uint32_t a = op.Stops[0], b = op.Stops[1];
    if (a <= b && b <= s.Stops.size()) {
      const uint32_t end = std::min<uint32_t>(b, a + scene::kMaxStops);
      for (uint32_t i = a; i < end; i++) list.push_back({s.Stops[i].Color, s.Stops[i].At});
    }
  }
  // With no usable stops, the op's two colours become stops at 0 and 1, which also covers the
  // two-colour paints.
  if (list.empty()) list = {{op.Color, 0}, {op.Color2, 1}};
  // Each stop takes two vectors, so out.size() / 2 is the index of the first new stop.
  const size_t first = out.size() / 2;
  for (const S& st : list) {
    const Vec4 c = premultiply(st.c, opacity);
    const color::Oklab l = color::oklabFromBytes(st.c.R, st.c.G, st.c.B);
    out.push_back(c);
    // The second vector is the stop's Oklab colour premultiplied by the stop's alpha, with the
    // stop position in the fourth slot.
    out.push_back({l.L * c[3], l.a * c[3], l.b * c[3], st.at});
  }
  // The packed reference, e.g. 10 stops already in the list and 4 new ones give 10 × 64 + 4 = 644.
  return float(first * 64 + list.size());
}

// Whether a paint draws nothing (all its colours transparent).
bool invisible(const scene::Scene& s, const scene::Op& op, uint8_t paint) {
  // Solid paints and kinds past kRadialOklab depend on Color alone.
  if (paint == scene::kSolid || paint > scene::kRadialOklab) return op.Color.A == 0;
  if (paint >= scene::kLinearStops) {
    const uint32_t a = op.Stops[0], b = op.Stops[1];
    // A non-empty valid range counts as invisible only when every stop in it, up to kMaxStops, has
    // zero alpha. An empty or bad range falls through to the two colours, matching what addStops
    // draws.
    if (a <= b && b <= s.Stops.size() && a < b) {
      const uint32_t end = std::min<uint32_t>(b, a + scene::kMaxStops);
      for (uint32_t i = a; i < end; i++)
        if (s.Stops[i].Color.A > 0) return false;
      return true;
    }
  }
  return op.Color.A == 0 && op.Color2.A == 0;
}

bool integral(float v) { return std::floor(v) == v; }

// A rounded rectangle evaluated by the shader (the analytic clip).
struct RoundRect {
  raster::Shape shape;
  scene::Rect box() const { return {shape.X, shape.Y, shape.W, shape.H}; }
};

// `inner` lies inside `outer` where `outer` covers fully: inside its box,
// clear of its corner squares, and on each side either at least a pixel
// inside or against a whole-pixel edge (where coverage is exactly 1).
bool within(const raster::Shape& inner, const raster::Shape& outer) {
  const float ix0 = inner.X, iy0 = inner.Y, ix1 = inner.X + inner.W, iy1 = inner.Y + inner.H;
  const float ox0 = outer.X, oy0 = outer.Y, ox1 = outer.X + outer.W, oy1 = outer.Y + outer.H;
  if (ix0 < ox0 || iy0 < oy0 || ix1 > ox1 || iy1 > oy1) return false;
  // A side passes when inner sits at least a pixel inside outer, or when outer's edge lies on a
  // whole pixel. E.g. with the outer edge at 10.5, an inner edge at 11.0 fails and one at 11.5
  // passes.
  auto side = [](float gap, float edge) { return gap >= 1 || integral(edge); };
  if (!side(ix0 - ox0, ox0) || !side(iy0 - oy0, oy0) || !side(ox1 - ix1, ox1) ||
      !side(oy1 - iy1, oy1))
    return false;
  // For each corner of outer with a positive reach, inner must clear that corner's square in x or
  // in y. Corners are numbered top-left, top-right, bottom-right, bottom-left.
  for (int c = 0; c < 4; c++) {
    const float e = outer.corners[c].reach;
    if (e <= 0) continue;
    const bool left = c == 0 || c == 3, top = c == 0 || c == 1;
    const bool clearX = left ? ix0 >= ox0 + e : ix1 <= ox1 - e;
    const bool clearY = top ? iy0 >= oy0 + e : iy1 <= oy1 - e;
    if (!clearX && !clearY) return false;
  }
  return true;
}

}  // namespace

// Picks the narrowest shader variant that can draw an instance, and any transformed instance gets
// the general one. A fill is plain when it is a hole, or when it has paint kind 0 with no border,
// no no-fill flag, no mask pass and full opacity. Effect parts and unknown parts fall back to
// general.
uint8_t ClassOf(const Instance& in) {
  if (transformed(in)) return kClassGeneral;
  const uint32_t f = flagsOf(in);
  switch (uint8_t(in.Params[0])) {
    case kPartFill:
      if (f & kFlagHole) return kClassPlain;
      if (in.Params[1] == 0 &&
          !(f & (kFlagBorder | kFlagNoFill | kFlagMaskPass | kFlagTranslucent)))
        return kClassPlain;
      return kClassFill;
    case kPartShadow:
      return kClassShadow;
    case kPartGlyph:
      return kClassGlyph;
    case kPartSubpixel:
      return kClassSubpixel;
    case kPartImage:
    case kPartImagePixelated:
      return kClassImage;
  }
  return kClassGeneral;
}

// Resets every list and counter so one BuildOutput can be reused for the next Build.
void BuildOutput::Clear() {
  Instances.clear();
  Batches.clear();
  Masks.clear();
  MaskInstances.clear();
  MaskImages.clear();
  Effects.clear();
  Uniforms.clear();
  Backdrops.clear();
  Stops.clear();
  Pictures.clear();
  Culled = 0;
  Cores = 0;
}

// Counts batches per class and the opaque batches for a one-line diagnostic; the class order
// matches BatchClass, so by[0] is general and by[6] is image.
std::string BuildOutput::Summary() const {
  std::array<int, kClassCount> by{};
  int opaque = 0;
  for (const Batch& b : Batches) {
    by[b.Class]++;
    opaque += b.Opaque ? 1 : 0;
  }
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%d instances in %d batches (%d opaque; by class general %d, plain %d, fill %d, "
                "shadow %d, glyph %d, subpixel %d, image %d), %d ops culled, %d opaque cores",
                int(Instances.size()), int(Batches.size()), opaque, by[0], by[1], by[2], by[3],
                by[4], by[5], by[6], Culled, Cores);
  return buf;
}

// The clip in force at an op: the pixel box every pushed clip allows, and
// either one analytic rounded rectangle or a mask of all the pushed clips.
struct Builder::ClipState {
  IRect box;
  // Set only when no mask is needed: the single rounded rectangle the pixel shader evaluates.
  std::optional<RoundRect> analytic;
  bool mask = false;
  std::vector<size_t> pushes;  // the push-clip ops in force, outermost first
  uint32_t maskIndex = 0;      // 1-based, made on first use in this area
};

void Builder::Build(const scene::Scene& in, std::span<const scene::IRect> bounds,
                    std::span<const scene::IRect> areas, BuildOutput& out) {
  out.Clear();
  const scene::Scene* s = &in;
  // Folding works on a copy kept in folded_, so the caller's scene is untouched, and the copy is
  // made only when some op has a pure translation.
  if (scene::FoldTranslationsEnabled()) {
    bool any = false;
    for (const scene::Op& op : in.Ops)
      any = any || (op.Transform.Set && op.Transform.PureTranslation());
    if (any) {
      folded_ = in;
      scene::FoldTranslations(folded_);
      s = &folded_;
    }
  }
  // Pre-blurring comes first because drawn() swaps blurred ops for their replacements during
  // emission in every area.
  preBlur(*s, bounds, areas, out);
  // runnable_ is indexed by op and consulted by drawable() in every area, so each effect op is
  // checked once per Build rather than once per area.
  runnable_.assign(s->Ops.size(), false);
  for (size_t i = 0; i < s->Ops.size(); i++)
    if (s->Ops[i].Kind == scene::kEffect) runnable_[i] = effectDrawable(*s, i);
  for (const IRect& a : areas) {
    // Each area is clipped to the target, and an area lying wholly outside it produces nothing.
    const IRect area = a.Intersect(IRect{0, 0, int(s->Width), int(s->Height)});
    if (!area.Empty()) buildArea(*s, bounds, area, out);
  }
}

void Builder::preBlur(const scene::Scene& s, std::span<const scene::IRect> bounds,
                      std::span<const scene::IRect> areas, BuildOutput& out) {
  // blurOf_ maps an op index to its replacement in blurOps_, or -1 for an op drawn as it is.
  // pictures_.Update fills perOp_ with a picture for each op that needs one. Each such op is
  // replaced by the op BlurredImageOp builds from that picture, and the picture is also listed in
  // out.Pictures.
  blurOf_.assign(s.Ops.size(), -1);
  blurOps_.clear();
  pictures_.Update(s.Width, s.Height, s, bounds, areas, perOp_);
  for (size_t i = 0; i < s.Ops.size(); i++) {
    if (!perOp_[i]) continue;
    blurOf_[i] = int32_t(blurOps_.size());
    blurOps_.push_back(raster::BlurredImageOp(s.Width, s.Height, s.Ops[i], perOp_[i]));
    out.Pictures.push_back(perOp_[i]);
  }
}

// Decides whether the GPU can draw effect op i. An out-of-range effect index, a missing effect or
// one listed in unusable_ fails silently. The other failures print their reason only the first
// time reported_ sees that effect.
bool Builder::effectDrawable(const scene::Scene& s, size_t i) {
  const scene::Op& op = s.Ops[i];
  if (op.Start >= s.Effects.size()) return false;
  const scene::EffectOp& e = s.Effects[op.Start];
  if (!e.Effect || unusable_.contains(e.Effect)) return false;
  const char* why = nullptr;
  if (e.Effect->HLSL.empty()) {
    why = "it has no HLSL";
  } else if (e.Instances > 0) {
    why = "instanced effects are drawn by the CPU renderer only";
  } else if (e.Effect->Backdrop &&
             scene::BackdropOf(s.Width, s.Height, scene::Rect{}, e.Blur).Radius >
                 kMaxBackdropRadius) {
    why = "its backdrop blur is wider than the shaders take";
  }
  if (why) {
    if (reported_.insert(e.Effect).second)
      std::fprintf(stderr, "weft: d3d11: effect \"%.*s\" is not drawn: %s\n",
                   int(e.Effect->Name.size()), e.Effect->Name.data(), why);
    return false;
  }
  // Uniform words outside Words draw nothing, as on the CPU.
  return e.Uniforms[0] <= e.Uniforms[1] && e.Uniforms[1] <= s.Words.size();
}

// The op to emit for index i: its pre-blurred replacement when preBlur made one, otherwise the
// scene's own op.
const scene::Op& Builder::drawn(const scene::Scene& s, size_t i) const {
  if (i < blurOf_.size() && blurOf_[i] >= 0) return blurOps_[size_t(blurOf_[i])];
  return s.Ops[i];
}

namespace {

// Emits the instances of one op.
class emitter {
 public:
  emitter(const scene::Scene& s, BuildOutput& out) : s_(s), out_(out) {}

  // The op's instances, appended to `list`; answers false when the op draws
  // nothing.
  void Op(const scene::Op& op, std::vector<Instance>& list, std::vector<uint64_t>* images) {
    // list_ and images_ are set on every call, so one emitter serves both the main instance list
    // and the mask instance list.
    list_ = &list;
    images_ = images;
    switch (op.Kind) {
      case scene::kFill:
        fill(op, false);
        break;
      case scene::kHole:
        fill(op, true);
        break;
      case scene::kShadow:
        shadow(op);
        break;
      case scene::kGlyphs:
        glyphs(op);
        break;
      case scene::kImage:
        image(op, false);
        break;
      default:
        break;
    }
  }

  // A push-clip op as a mask instance covering `box`.
  void MaskClip(const scene::Op& op, const IRect& box, std::vector<Instance>& list,
                std::vector<uint64_t>& images) {
    list_ = &list;
    images_ = &images;
    const size_t before = list.size();
    // A plain image clip draws the image itself as coverage; video frames and every other clip
    // take the shape path below.
    if (op.Image && !op.Image->Surface) {
      image(op, true);
    } else {
      // A shape, a soft mask by paint, or a video frame (opaque: its shape).
      scene::Op shape = op;
      // The clip's shape is drawn as opaque white with no border and full opacity, so only its
      // coverage (scaled by the paint, for a soft mask) goes into the mask.
      shape.Kind = scene::kFill;
      shape.Color = {255, 255, 255, 255};
      shape.Border = {};
      shape.Opacity = 1;
      // A video frame clips by its shape, so its paint is reduced to solid.
      if (op.Image) shape.Paint = scene::kSolid;
      fill(shape, false, true);
    }
    if (list.size() == before) {
      // A clip that covers nothing: an instance that clears the box.
      Instance in;
      // A zero Rect and a zero colour; the loop below gives it the box as its Clip, like every
      // other mask instance.
      in.Params = {float(kPartFill), 0, 0, 0};
      list.push_back(in);
      images.push_back(0);
    }
    // Every mask instance is limited to the mask's box and flagged as a mask pass, so its quad is
    // the box rather than its own shape.
    for (size_t i = before; i < list.size(); i++) {
      list[i].Clip = rectOf(box);
      list[i].ClipRadii = {};
      setFlags(list[i], flagsOf(list[i]) | kFlagMaskPass | kFlagClip);
    }
  }

 private:
  // images_ may be null, in which case only the instance is kept.
  void push(Instance in, uint64_t image = 0) {
    list_->push_back(in);
    if (images_) images_->push_back(image);
  }

  void fill(const scene::Op& op, bool hole, bool maskPass = false) {
    // Zero-width or zero-height fills draw nothing.
    if (!(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
    const float opacity = opacityOf(op);
    const raster::Shape outer = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
    Instance in;
    in.Params[0] = kPartFill;
    in.Rect = rectOf(outer);
    in.Radii = radiiOf(outer);
    uint32_t flags = outer.continuous ? uint32_t(kFlagContinuous) : 0u;
    // An uninvertible transform drops the op before anything is pushed.
    if (!setTransform(in, op.Transform)) return;
    if (hole) {
      // A hole keeps only its shape and the opacity, in Color's alpha.
      in.Color = {0, 0, 0, opacity};
      setFlags(in, flags | kFlagHole);
      push(in);
      return;
    }
    // A mask pass never draws a border; otherwise a border needs a visible colour and a positive
    // width on at least one side.
    const bool border =
        !maskPass && op.BorderColor.A > 0 &&
        (op.Border[0] > 0 || op.Border[1] > 0 || op.Border[2] > 0 || op.Border[3] > 0);
    // Paint kinds beyond kRadialOklab are treated as solid.
    const uint8_t paint = op.Paint <= scene::kRadialOklab ? op.Paint : uint8_t(scene::kSolid);
    // With BorderPaint the paint goes to the border and the fill is Color.
    const bool fillPainted = !op.BorderPaint && paint != scene::kSolid;
    // With BorderPaint the fill is the plain Color, so only Color's alpha decides; otherwise the
    // paint's colours decide, through invisible().
    const bool drawFill = op.BorderPaint ? op.Color.A > 0 : !invisible(s_, op, paint);
    if (!drawFill && !border) return;
    in.Color = premultiply(op.Color, opacity);
    // Stops are added only when something uses the paint: the fill, or a border. With BorderPaint
    // they are premultiplied at opacity 1, otherwise at the op's opacity.
    if (paint != scene::kSolid && (fillPainted || border)) {
      in.Params[1] = paint;
      in.Grad = op.Gradient;
      in.Params[3] = addStops(s_, op, op.BorderPaint ? 1.f : opacity, out_.Stops);
    }
    if (border) {
      flags |= kFlagBorder;
      scene::Radii marked = outer.r;
      if (outer.continuous)
        for (float& v : marked) v = -v;
      // The inner shape is the outer one inset by the border widths; its radii go to Inner and the
      // widths to Border for the shader.
      const scene::InnerShape is =
          scene::InnerRadii(scene::Rect{outer.X, outer.Y, outer.W, outer.H}, marked, op.Border);
      const raster::Shape inner = raster::Shape::Make(is.box, is.radii, outer.continuous);
      in.Inner = radiiOf(inner);
      in.Border = op.Border;
      in.Color2 = premultiply(op.BorderColor, opacity);
      if (op.Dashed) flags |= kFlagDashed;
      if (op.BorderPaint) flags |= kFlagBorderPaint;
    }
    if (!drawFill) flags |= kFlagNoFill;
    if (opacity != 1) flags |= kFlagTranslucent;
    if (!border && op.BorderPaint) in.Params[1] = 0;  // nothing takes the paint
    setFlags(in, flags);
    push(in);
  }

  void shadow(const scene::Op& op) {
    const float opacity = opacityOf(op);
    // σ is half the blur, e.g. Blur 8 gives σ 4.
    const float sigma = op.Blur / 2;
    const bool hasCast = !op.Cast.Empty();
    // A shadow that raster::PlainShadowFill can express as an ordinary fill is drawn as that fill;
    // the rest need the shadow shader.
    if (const std::optional<scene::Op> plain = raster::PlainShadowFill(op, opacity)) {
      fill(*plain, false);
      return;
    }
    const Vec4 color = premultiply(op.Color, opacity);
    // A fully transparent shadow emits nothing.
    if (color[3] <= 0) return;
    const raster::Shape shape = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
    // The blurred shape: the shadow's own (or, inset, the hole's) with its
    // largest radius on every corner.
    const raster::Shape cast =
        hasCast ? raster::Shape::Make(op.Cast, op.CastRadii, op.Continuous) : shape;
    const raster::Shape& blurred = op.Inset ? cast : shape;
    float R = 0;
    // The largest corner radius of the blurred shape is applied to all four corners of the blur
    // box.
    for (float r : blurred.r) R = std::max(R, r);
    scene::Radii equal{R, R, R, R};
    if (blurred.continuous)
      for (float& v : equal) v = -v;
    const raster::Shape box = raster::Shape::Make(
        scene::Rect{blurred.X, blurred.Y, blurred.W, blurred.H}, equal, blurred.continuous);
    Instance in;
    in.Params[0] = kPartShadow;
    in.Rect = rectOf(shape);
    in.Radii = radiiOf(shape);
    in.Color = color;
    in.Border = rectOf(cast);
    in.Inner = radiiOf(cast);
    // Grad packs the equal corner radius, σ, whether a cast shape exists, and whether the blur box
    // is continuous.
    in.Grad = {box.r[0], sigma, hasCast ? 1.f : 0.f, box.continuous ? 1.f : 0.f};
    uint32_t flags = shape.continuous ? uint32_t(kFlagContinuous) : 0u;
    if (op.Inset) flags |= kFlagInset;
    if (!setTransform(in, op.Transform)) return;
    setFlags(in, flags);
    push(in);
  }

  void glyphs(const scene::Op& op) {
    // A reversed glyph range, or one running past the scene's glyph list, emits nothing.
    if (op.Start > op.End || op.End > s_.Glyphs.size()) return;
    const float opacity = opacityOf(op);
    // Solid and stripes paints, and kinds past kRadialOklab, leave each glyph in its own colour.
    const bool painted =
        op.Paint != scene::kSolid && op.Paint != scene::kStripes && op.Paint <= scene::kRadialOklab;
    float stops = 0;
    if (painted) stops = addStops(s_, op, opacity, out_.Stops);
    const scene::TextParams& tp = s_.Text;
    const bool noGamma = tp.GammaRatios == std::array<float, 4>{};
    for (uint32_t gi = op.Start; gi < op.End; gi++) {
      const scene::Glyph& g = s_.Glyphs[gi];
      const bool fromColor = g.Colored || g.Subpixel;
      const scene::Atlas* atlas = fromColor ? s_.ColorAtlas : s_.MaskAtlas;
      // Colour and subpixel glyphs need the 4-byte colour atlas, the others the 1-byte mask atlas.
      // A glyph whose atlas is missing, has the wrong depth, or is too small for the glyph's box
      // is skipped alone.
      if (!atlas || atlas->BPP != (fromColor ? 4 : 1)) continue;
      if (g.U + g.UW > atlas->W || g.V + g.VH > atlas->H) continue;
      Instance in;
      // A subpixel glyph that is also a colour glyph draws as an ordinary colour glyph.
      in.Params[0] = (g.Subpixel && !g.Colored) ? kPartSubpixel : kPartGlyph;
      uint32_t flags = 0;
      const float contrast = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
      if (g.Colored) {
        const float k = g.Color.A / 255.f * opacity;
        // A colour glyph keeps its atlas colours and is only faded, so every channel of Color is
        // the glyph's alpha times the opacity.
        in.Color = {k, k, k, k};
        flags |= kFlagColored;
      } else {
        in.Color = premultiply(g.Color, opacity);
      }
      in.Inner = {g.Color.R / 255.f, g.Color.G / 255.f, g.Color.B / 255.f, contrast};
      if (g.Thin) flags |= kFlagThin;
      // Zero contrast, no thin boost and all gamma ratios zero let the glyph skip coverage
      // correction.
      if (contrast == 0 && !g.Thin && noGamma) flags |= kFlagFastText;
      if (painted && !g.Colored) {
        flags |= kFlagPainted;
        in.Params[1] = op.Paint;
        in.Params[3] = stops;
        in.Grad = op.Gradient;
      }
      in.UV = {float(g.U), float(g.V), float(g.UW), float(g.VH)};
      // The op transform combined with the glyph's own. When it is set, the glyph keeps its
      // fractional box and is drawn transformed. Otherwise its origin is rounded to whole pixels
      // and its size is the atlas box, e.g. X 10.6 draws at 11.
      const scene::Affine t = op.Transform.Mul(g.Transform);
      if (t.Set) {
        if (!setTransform(in, t)) continue;
        in.Rect = {g.X, g.Y, g.W, g.H};
        flags |= kFlagTransformedGlyph;
      } else {
        in.Rect = {float(std::lround(g.X)), float(std::lround(g.Y)), float(g.UW), float(g.VH)};
      }
      setFlags(in, flags);
      push(in);
    }
  }

  void image(const scene::Op& op, bool maskPass) {
    if (!(op.Rect.W != 0) || !(op.Rect.H != 0) || !op.Image) return;
    const scene::Image& img = *op.Image;
    // Blurred images are drawn only through their pre-blurred picture
    // (Builder::preBlur).
    if (!maskPass && op.Blur > 0) return;
    const scene::VideoFrame* video = img.Surface.get();
    int iw = img.W, ih = img.H;
    if (video) {
      // Video frames cannot act as clip images, and an unusable frame draws nothing; a plain image
      // needs at least W × H × 4 bytes of pixels.
      if (maskPass || !raster::VideoUsable(*video)) return;
      iw = video->W, ih = video->H;
    } else if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(img.W) * img.H * 4) {
      return;
    }
    scene::Rect src = op.Src;
    // A zero-width or zero-height source means the whole image.
    if (src.W == 0 || src.H == 0) src = scene::Rect{0, 0, float(iw), float(ih)};
    const raster::Shape shape = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
    Instance in;
    in.Params[0] = (op.Pixelated && !maskPass) ? kPartImagePixelated : kPartImage;
    in.Rect = {op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H};
    in.Radii = radiiOf(shape);
    in.UV = {src.X, src.Y, src.W, src.H};
    // Taking min and max gives a flipped source (negative W or H) the same texel range as the
    // unflipped one.
    const float sx0 = std::min(src.X, src.X + src.W), sx1 = std::max(src.X, src.X + src.W);
    const float sy0 = std::min(src.Y, src.Y + src.H), sy1 = std::max(src.Y, src.Y + src.H);
    // The sample range: source texels inside the source rectangle, for
    // chroma at half the scale.
    auto range = [&](float lo, float hi, float scale, int n, int& a, int& b) {
      // a is the texel containing lo and b is the last texel before hi, both clamped to the image.
      // E.g. a source of 0..10 gives texels 0..9 at scale 1 and 0..4 at the chroma scale of 0.5.
      a = std::clamp(int(std::floor(lo * scale)), 0, n - 1);
      b = std::clamp(int(std::ceil(hi * scale)) - 1, a, n - 1);
    };
    int lx, hx, ly, hy;
    range(sx0, sx1, 1, iw, lx, hx);
    range(sy0, sy1, 1, ih, ly, hy);
    in.Grad = {float(lx), float(ly), float(hx), float(hy)};
    uint32_t flags = shape.continuous ? uint32_t(kFlagContinuous) : 0u;
    if (video) {
      // The chroma plane has half the size, rounded up; e.g. a 1921-wide frame has 961 chroma
      // columns.
      range(sx0, sx1, 0.5f, (iw + 1) / 2, lx, hx);
      range(sy0, sy1, 0.5f, (ih + 1) / 2, ly, hy);
      in.Border = {float(lx), float(ly), float(hx), float(hy)};
      // kr and kb of the frame's YUV matrix, as raster/video.cpp converts.
      const bool bt709 = video->YUV == scene::VideoFrame::kBT709;
      in.Inner = {bt709 ? 0.2126f : 0.299f, bt709 ? 0.0722f : 0.114f, video->FullRange ? 1.f : 0.f,
                  0};
      flags |= kFlagVideo;
    }
    const float opacity = maskPass ? 1.f : opacityOf(op);
    // A non-zero Color tints the image, and the opacity scales the premultiplied tint. A mask pass
    // ignores tint and opacity, so its coverage is the image alone.
    if (!maskPass && !(op.Color == scene::Color{})) {
      const Vec4 t = premultiply(op.Color, 1);
      in.Color = {t[0] * opacity, t[1] * opacity, t[2] * opacity, t[3] * opacity};
      flags |= kFlagTinted;
    } else {
      in.Color = {opacity, opacity, opacity, opacity};
    }
    if (!maskPass && op.Grayscale) flags |= kFlagGrayscale;
    if (!setTransform(in, op.Transform)) return;
    setFlags(in, flags);
    // The image id travels with the instance so its batch samples the right texture.
    push(in, img.id);
  }

  const scene::Scene& s_;
  BuildOutput& out_;
  std::vector<Instance>* list_ = nullptr;
  std::vector<uint64_t>* images_ = nullptr;
};

// The integer rectangle where an opaque fill covers every pixel fully, or
// empty when the op is not such a fill.
IRect opaqueInterior(const scene::Op& op) {
  // Only untransformed, solid, fully opaque, non-empty fills with no visible border qualify;
  // Opacity 0 counts as 1, as in opacityOf.
  if (op.Kind != scene::kFill || op.Transform.Set || op.Paint != scene::kSolid ||
      op.Color.A != 255 || !(op.Opacity == 0 || op.Opacity == 1) || op.Rect.W == 0 ||
      op.Rect.H == 0)
    return {};
  if (op.BorderColor.A > 0 &&
      (op.Border[0] > 0 || op.Border[1] > 0 || op.Border[2] > 0 || op.Border[3] > 0))
    return {};
  const raster::Shape s = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
  const auto& k = s.corners;
  auto band = [&](float x0, float y0, float x1, float y1) {
    // Rounding inward keeps only the whole pixels that lie fully inside the band.
    const IRect r{int(std::ceil(x0)), int(std::ceil(y0)), int(std::floor(x1)), int(std::floor(y1))};
    return r.Empty() ? IRect{} : r;
  };
  const float x0 = s.X, y0 = s.Y, x1 = s.X + s.W, y1 = s.Y + s.H;
  // There are two candidates that avoid the corners: the full-width band between the top and
  // bottom corner reaches, and the full-height band between the left and right ones. The larger is
  // kept; e.g. a 0,0,100,40 box with every reach 8 gives wide 100 × 24 and tall 84 × 40, so tall
  // wins.
  const IRect wide =
      band(x0, y0 + std::max(k[0].reach, k[1].reach), x1, y1 - std::max(k[2].reach, k[3].reach));
  const IRect tall =
      band(x0 + std::max(k[0].reach, k[3].reach), y0, x1 - std::max(k[1].reach, k[2].reach), y1);
  return wide.Area() >= tall.Area() ? wide : tall;
}

}  // namespace

void Builder::buildArea(const scene::Scene& s, std::span<const scene::IRect> bounds,
                        const IRect& area, BuildOutput& out) {
  const size_t n = s.Ops.size();
  // 1. The clip in force at every op.
  std::vector<ClipState> stack;
  // The base state is the area itself with no analytic clip and no mask; states[0] is also the
  // state of the clear.
  stack.push_back(ClipState{area, {}, false, {}, 0});
  // stateOf maps each op to an entry in states, which are snapshots of the clip stack. Every push
  // and pop adds a snapshot, and other ops share the latest one.
  std::vector<uint32_t> stateOf(n, 0);
  std::vector<ClipState> states;
  states.push_back(stack.back());
  for (size_t i = 0; i < n; i++) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == scene::kPushClip) {
      ClipState c = stack.back();
      c.pushes.push_back(i);
      const raster::Shape shape = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
      const scene::Rect box{shape.X, shape.Y, shape.W, shape.H};
      std::optional<scene::Affine> inv;
      if (op.Transform.Set) inv = op.Transform.Inverse();
      // An invalid or uninvertible transform, or an empty rectangle, empties the clip box, so
      // drawable() drops every op inside it.
      if (op.Transform.Invalid || op.Rect.Empty() || (op.Transform.Set && !inv)) {
        c.box = IRect{};
      } else {
        c.box = c.box.Intersect(scene::RoundOut(op.Transform.Bounds(box)));
      }
      // Transformed, image and painted clips cannot be analytic, and once any clip on the stack
      // needs a mask, every nested clip does too.
      const bool softOrTurned = op.Transform.Set || op.Image || op.Paint != scene::kSolid;
      if (c.mask || softOrTurned) {
        c.mask = true;
      } else if (!shape.round && integral(shape.X) && integral(shape.Y) &&
                 integral(shape.X + shape.W) && integral(shape.Y + shape.H)) {
        // A whole-pixel rectangle: the scissor is the clip.
      } else if (!c.analytic) {
        // The first rounded or fractional clip becomes the analytic one.
        c.analytic = RoundRect{shape};
      } else if (within(shape, c.analytic->shape)) {
        // A clip lying inside the current analytic one replaces it, because the inner shape alone
        // decides coverage there.
        c.analytic = RoundRect{shape};
      } else if (!within(c.analytic->shape, shape)) {
        // When neither shape lies inside the other, one rounded rectangle cannot express both, so
        // a mask is needed. When the current one lies inside the new clip, it stays as it is.
        c.mask = true;
      }
      // Mask states keep no analytic shape, because the mask already holds every pushed clip.
      if (c.mask) c.analytic.reset();
      stack.push_back(std::move(c));
      states.push_back(stack.back());
      stateOf[i] = uint32_t(states.size() - 1);
      continue;
    }
    if (op.Kind == scene::kPopClip) {
      // An unmatched pop never removes the base state.
      if (stack.size() > 1) stack.pop_back();
      states.push_back(stack.back());
      stateOf[i] = uint32_t(states.size() - 1);
      continue;
    }
    stateOf[i] = uint32_t(states.size() - 1);
  }
  // An op draws in this area when it is not a clip op and, if it is an effect, the GPU can run it.
  // Its bounds, when given, must also overlap the area, its transform must be valid and its clip
  // box must not be empty.
  auto drawable = [&](size_t i) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == scene::kPushClip || op.Kind == scene::kPopClip) return false;
    if (op.Kind == scene::kEffect && !(i < runnable_.size() && runnable_[i])) return false;
    if (i < bounds.size() && !bounds[i].Overlaps(area)) return false;
    if (op.Transform.Invalid) return false;
    return !states[stateOf[i]].box.Empty();
  };
  // 2. Occlusion: walking backwards, an op whose visible part lies inside
  // the fully covered interior of an opaque fill drawn later is culled.
  std::vector<bool> culled(n, false);
  std::vector<IRect> occluders;
  // Walking from the last op back, occluders holds the opaque cores of ops drawn after the current
  // one. Once kMaxOccluders are held, no further cores are added.
  for (size_t i = n; i-- > 0;) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == scene::kHole || op.Kind == scene::kEffect) {
      // What is punched out or read later must stay drawn beneath.
      occluders.clear();
      continue;
    }
    if (!drawable(i)) continue;
    const ClipState& c = states[stateOf[i]];
    // The visible part is the op's bounds (or its rectangle rounded out when no bounds are given),
    // cut to the clip box.
    const IRect visible =
        (i < bounds.size() ? bounds[i] : scene::RoundOut(op.Rect)).Intersect(c.box);
    for (const IRect& o : occluders)
      if (o.Contains(visible)) {
        culled[i] = true;
        break;
      }
    if (culled[i]) {
      out.Culled++;
      continue;
    }
    // Only ops under a plain scissor can occlude, because an analytic or mask clip may leave part
    // of the interior uncovered.
    if (!c.analytic && !c.mask) {
      const IRect core = opaqueInterior(op).Intersect(c.box);
      if (!core.Empty() && occluders.size() < kMaxOccluders) occluders.push_back(core);
    }
  }
  // 3. Emission in op order.
  emitter em(s, out);
  std::vector<Instance> scratch;
  // Appends an instance and extends the last batch when everything the draw call binds matches:
  // the scissor, the opaque mode, the mask, the class and a compatible image. Holes and effect
  // batches never take further instances. An image id of 0 joins any batch, and a non-zero id
  // becomes the batch's image.
  auto add = [&](const Instance& inst, const ClipState& c, uint32_t mask, bool opaque,
                 uint64_t image) {
    uint8_t cls = ClassOf(inst);
    // A class marked in general_ is drawn by the general variant instead.
    if (general_[cls]) cls = kClassGeneral;
    const Scissor sc = scissorOf(c.box);
    const bool hole = (flagsOf(inst) & kFlagHole) != 0;
    const bool continuous = (flagsOf(inst) & (kFlagContinuous | kFlagClipContinuous)) != 0;
    // A video frame's chroma plane comes with its image.
    const uint64_t chroma = (flagsOf(inst) & kFlagVideo) ? image : 0;
    out.Instances.push_back(inst);
    if (!out.Batches.empty()) {
      Batch& last = out.Batches.back();
      const bool imageOK = image == 0 || last.Image == 0 || last.Image == image;
      if (last.Scissor == sc && !last.Hole && !hole && last.Effect == 0 && last.Opaque == opaque &&
          last.ClipMask == mask && last.Class == cls && imageOK) {
        last.Count++;
        if (image != 0) last.Image = image;
        if (chroma != 0) last.Chroma = chroma;
        last.Continuous = last.Continuous || continuous;
        return;
      }
    }
    Batch b;
    b.Start = uint32_t(out.Instances.size() - 1);
    b.Count = 1;
    b.Scissor = sc;
    b.Image = image;
    b.Chroma = chroma;
    b.ClipMask = mask;
    b.Hole = hole;
    b.Opaque = opaque;
    b.Class = cls;
    b.Continuous = continuous;
    out.Batches.push_back(b);
  };
  // The area is cleared first.
  {
    // The clear is an opaque fill of the whole area in the scene's clear colour under the base
    // state, so it never takes a mask or analytic clip.
    Instance clear;
    clear.Params[0] = kPartFill;
    clear.Rect = rectOf(area);
    clear.Color = premultiply(s.Clear, 1);
    add(clear, states[0], 0, true, 0);
  }
  std::vector<uint64_t> images;
  for (size_t i = 0; i < n; i++) {
    if (!drawable(i) || culled[i]) continue;
    const scene::Op& op = drawn(s, i);
    // Not const, because building the mask records its index in the state.
    ClipState& c = states[stateOf[i]];
    uint32_t mask = 0;
    if (c.mask) {
      // The mask is built on first use, with one mask instance per push in force, outermost first,
      // all limited to the clip box.
      if (c.maskIndex == 0) {
        ClipMask m;
        m.Start = uint32_t(out.MaskInstances.size());
        for (size_t p : c.pushes) em.MaskClip(s.Ops[p], c.box, out.MaskInstances, out.MaskImages);
        m.Count = uint32_t(out.MaskInstances.size()) - m.Start;
        m.Box = scissorOf(c.box);
        out.Masks.push_back(m);
        c.maskIndex = uint32_t(out.Masks.size());
        // Later states that are this same clip share the mask.
        for (ClipState& other : states)
          if (other.mask && other.pushes == c.pushes) other.maskIndex = c.maskIndex;
      }
      mask = c.maskIndex;
    }
    // Effects take their own path: addEffect makes a dedicated batch, and the emitter is not used.
    if (op.Kind == scene::kEffect) {
      addEffect(s, bounds, i, c, mask, out);
      continue;
    }
    scratch.clear();
    images.clear();
    // images gets one id per instance, parallel to scratch, for the add calls below.
    em.Op(op, scratch, &images);
    for (size_t k = 0; k < scratch.size(); k++) {
      Instance& inst = scratch[k];
      // The analytic clip and the mask flag are added on top of the flags the emitter set.
      const uint32_t flags =
          flagsOf(inst) | clipInstance(inst, c.analytic ? &c.analytic->shape : nullptr, mask != 0);
      setFlags(inst, flags);
      // An opaque core: the fully covered interior drawn without blending,
      // the rest of the fill as edge bands around it.
      const IRect interior =
          (mask || c.analytic || (flags & kFlagHole)) ? IRect{} : opaqueInterior(op);
      const IRect core = interior.Intersect(c.box);
      if (!core.Empty() && core.Area() >= kCoreMinPixels &&
          core.Area() * kCoreAreaDivisor >= area.Area()) {
        out.Cores++;
        Instance in = inst;
        in.Clip = rectOf(core);
        in.ClipRadii = {};
        setFlags(in, flags | kFlagClip);
        // The core is drawn opaque, with its Clip set to the core rectangle. The rest of the fill
        // follows as up to four blended bands: top and bottom across the full width, left and
        // right between them.
        add(in, c, 0, true, 0);
        const IRect all = scene::RoundOut(op.Rect).Intersect(c.box);
        const IRect bands[4] = {
            {all.X0, all.Y0, all.X1, core.Y0},
            {all.X0, core.Y1, all.X1, all.Y1},
            {all.X0, core.Y0, core.X0, core.Y1},
            {core.X1, core.Y0, all.X1, core.Y1},
        };
        for (const IRect& b : bands) {
          if (b.Empty()) continue;
          Instance e = inst;
          e.Clip = rectOf(b);
          e.ClipRadii = {};
          setFlags(e, flags | kFlagClip);
          add(e, c, 0, false, 0);
        }
        continue;
      }
      // Ordinary instances keep the mask index and their image id.
      add(inst, c, mask, false, images[k]);
    }
  }
}

void Builder::addEffect(const scene::Scene& s, std::span<const scene::IRect> bounds, size_t i,
                        const ClipState& c, uint32_t mask, BuildOutput& out) {
  const scene::Op& op = s.Ops[i];
  const scene::EffectOp& e = s.Effects[op.Start];
  const scene::Effect* fx = e.Effect;
  // Zero-width or zero-height effects draw nothing.
  if (!(op.Rect.W != 0) || !(op.Rect.H != 0)) return;
  const raster::Shape shape = raster::Shape::Make(op.Rect, op.Radii, op.Continuous);
  Instance in;
  in.Params[0] = kPartEffect;
  in.Rect = rectOf(shape);
  in.Radii = radiiOf(shape);
  in.UV = {op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H};
  const float opacity = opacityOf(op);
  in.Color = {opacity, opacity, opacity, opacity};
  uint32_t flags = shape.continuous ? uint32_t(kFlagContinuous) : 0u;
  if (!setTransform(in, op.Transform)) return;
  flags |= clipInstance(in, c.analytic ? &c.analytic->shape : nullptr, mask != 0);
  setFlags(in, flags);

  Batch b;
  b.Start = uint32_t(out.Instances.size());
  b.Count = 1;
  b.Scissor = scissorOf(c.box);
  b.ClipMask = mask;
  b.Class = kClassGeneral;
  b.Continuous = (flags & (kFlagContinuous | kFlagClipContinuous)) != 0;
  b.Effect = op.Start + 1;
  const auto known = std::find(out.Effects.begin(), out.Effects.end(), fx);
  // An effect already listed reuses its slot; e.g. a second op with the effect at index 0 also
  // gets Shader 1.
  b.Shader = uint32_t(known - out.Effects.begin()) + 1;
  if (known == out.Effects.end()) out.Effects.push_back(fx);
  // The fixed registers: image sizes, then the backdrop's area and size.
  b.Uniforms[0] = uint32_t(out.Uniforms.size());
  for (size_t k = 0; k < 4; k++) {
    const scene::Image* img = e.Images[k].get();
    // Only non-video images with a full set of pixels are bound; the others bind 0 and get a zero
    // size register.
    const bool usable = img && !img->Surface && img->W > 0 && img->H > 0 &&
                        img->Pix.size() >= size_t(img->W) * img->H * 4;
    b.Textures[k] = usable ? img->id : 0;
    out.Uniforms.push_back(usable ? Vec4{float(img->W), float(img->H), 0, 0} : Vec4{});
  }
  Vec4 area{}, size{};
  if (fx->Backdrop) {
    b.Backdrop = true;
    // What the CPU renderer reads: BackdropOf the op's bounds.
    const IRect box = i < bounds.size() ? bounds[i] : scene::RoundOut(op.Transform.Bounds(op.Rect));
    const scene::Rect r{float(box.X0), float(box.Y0), float(box.X1 - box.X0),
                        float(box.Y1 - box.Y0)};
    const scene::Backdrop bd = scene::BackdropOf(s.Width, s.Height, r, e.Blur, s.Drawn);
    // An empty backdrop area leaves Capture at 0 and both backdrop registers at zero.
    if (!bd.Area.Empty()) {
      // The factor is Down and at least 1; the size register is the area divided by it and rounded
      // up, e.g. 101 pixels at factor 2 gives 51.
      const int f = std::max(bd.Down, 1);
      out.Backdrops.push_back(bd);
      b.Capture = uint32_t(out.Backdrops.size());
      area = {float(bd.Area.X0), float(bd.Area.Y0), float(f), 1};
      size = {float((bd.Area.X1 - bd.Area.X0 + f - 1) / f),
              float((bd.Area.Y1 - bd.Area.Y0 + f - 1) / f), 0, 0};
    }
  }
  out.Uniforms.push_back(area);
  out.Uniforms.push_back(size);
  // The range was checked in effectDrawable, so the subspan stays within Words.
  const std::span<const uint32_t> words =
      std::span<const uint32_t>(s.Words).subspan(e.Uniforms[0], e.Uniforms[1] - e.Uniforms[0]);
  PackEffectUniforms(fx->Uniforms, words, out.Uniforms);
  b.Uniforms[1] = uint32_t(out.Uniforms.size());
  // Start was taken before this push, so it indexes this instance.
  out.Instances.push_back(in);
  out.Batches.push_back(b);
}

}  // namespace weft::gpu
