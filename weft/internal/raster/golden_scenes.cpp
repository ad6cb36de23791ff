/*
 * Builds four fixed scenes for the rasteriser's golden-image and GPU parity tests, and hands them
 * out through one list built on first use. Each entry pairs a name with a factory, so every call
 * of make returns a fresh Scene. Only the clips-images factory writes into the GoldenAtlases it is
 * given: it stores a ring mask there and points the scene's MaskAtlas at it, so the atlases must
 * outlive that scene. The other three ignore the argument.
 */
#include "weft/internal/raster/golden_scenes.h"

#include <algorithm>
#include <cmath>

namespace weft::raster::testing {
namespace {

using scene::Color;
using scene::Op;
using scene::Rect;
using scene::Scene;

// Sets only the rectangle, colour and corner radii and leaves every other Op field at its default;
// the default radii of all zero give square corners.
Op fill(Rect r, Color c, std::array<float, 4> radii = {}) {
  Op op;
  op.Rect = r;
  op.Color = c;
  op.Radii = radii;
  return op;
}

std::array<float, 4> all(float r) { return {r, r, r, r}; }

Scene shapes() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {255, 255, 255, 255};
  // The fractional origin puts all four edges off whole pixels, so the reference records partial
  // edge coverage.
  s.Ops.push_back(fill({10.5f, 10.5f, 60, 40}, {30, 90, 200, 255}, all(12)));
  // The same size, colour and radii as the first shape; only the Continuous corner mode differs,
  // so the two can be compared side by side.
  Op cont = fill({90, 10, 60, 40}, {30, 90, 200, 255}, all(12));
  cont.Continuous = true;
  s.Ops.push_back(cont);
  s.Ops.push_back(fill({170, 10, 40, 40}, {220, 60, 60, 255}, all(20)));  // circle
  // A radius of 10 is half the 20-pixel height, so the ends are full semicircles.
  s.Ops.push_back(fill({10, 62, 100, 20}, {40, 160, 90, 255}, all(10)));  // pill
  // Half-transparent (alpha 128) and rounded only on the second and fourth radius entries.
  s.Ops.push_back(fill({120, 60, 50, 24}, {40, 40, 40, 128}, {0, 12, 0, 12}));
  Op border = fill({10, 95, 70, 50}, {250, 230, 160, 255}, all(10));
  // A different width on each side exercises uneven borders meeting at rounded corners.
  border.Border = {2, 4, 6, 8};
  border.BorderColor = {120, 60, 0, 255};
  s.Ops.push_back(border);
  // The fill colour is fully transparent, so only the dashed border shows.
  Op dashed = fill({95, 95, 60, 50}, {0, 0, 0, 0}, all(6));
  dashed.Border = {2, 2, 2, 2};
  dashed.BorderColor = {60, 60, 160, 255};
  dashed.Dashed = true;
  s.Ops.push_back(dashed);
  Op bp = fill({170, 95, 60, 50}, {255, 255, 255, 255}, all(14));
  bp.Continuous = true;
  bp.Paint = scene::kLinear;
  // Overrides the white passed to fill: with kLinear the fill is a two-colour ramp running across
  // the whole rectangle, from its top-left corner to its bottom-right.
  bp.Color = {255, 0, 128, 255};
  bp.Color2 = {0, 128, 255, 255};
  bp.Gradient = {170, 95, 230, 145};
  bp.BorderPaint = true;
  bp.Border = all(5);
  bp.BorderColor = {255, 255, 255, 255};
  s.Ops.push_back(bp);
  return s;
}

Scene paints() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {250, 250, 250, 255};
  // One shared stop table holding two ranges: entries 0 to 3 (four colours) used by multi and
  // conic through Stops {0, 4}, and entries 4 to 5 used by radial through {4, 6}.
  s.Stops = {{{255, 0, 0, 255}, 0},  {{255, 220, 0, 255}, 0.3f}, {{0, 180, 90, 255}, 0.6f},
             {{0, 90, 255, 255}, 1}, {{255, 170, 0, 255}, 0},    {{20, 20, 120, 0}, 1}};
  Op lin = fill({10, 10, 100, 40}, {255, 0, 0, 255}, all(6));
  lin.Paint = scene::kLinear;
  lin.Color2 = {0, 0, 255, 255};
  lin.Gradient = {10, 0, 110, 0};
  s.Ops.push_back(lin);
  // A copy of the linear op moved 115 pixels right and switched to Oklab mixing, with its gradient
  // points moved to match, so both mixes of the same colours sit side by side.
  Op ok = lin;
  ok.Rect.X = 125, ok.Paint = scene::kLinearOklab;
  ok.Gradient = {125, 0, 225, 0};
  s.Ops.push_back(ok);
  Op stripes = fill({10, 60, 100, 40}, {255, 140, 0, 255}, all(6));
  stripes.Paint = scene::kStripes;
  stripes.Color2 = {255, 220, 160, 255};
  // Read by the stripes paint as direction (0.7071, 0.7071), band width 6 and period 12, so a
  // 6-pixel band repeats every 12 pixels along the diagonal.
  stripes.Gradient = {0.7071f, 0.7071f, 6, 12};
  s.Ops.push_back(stripes);
  Op multi = fill({125, 60, 100, 40}, {}, all(6));
  multi.Paint = scene::kLinearStops;
  multi.Gradient = {125, 60, 225, 100};
  multi.Stops = {0, 4};
  s.Ops.push_back(multi);
  Op conic = fill({30, 108, 48, 48}, {}, all(24));
  conic.Paint = scene::kConic;
  // The centre (54, 132) is the middle of the 48 by 48 rectangle (30 + 24, 108 + 24); the angle
  // offset is 0.
  conic.Gradient = {54, 132, 0, 0};
  conic.Stops = {0, 4};
  s.Ops.push_back(conic);
  Op radial = fill({150, 108, 48, 48}, {}, all(8));
  radial.Paint = scene::kRadialOklab;
  // Centre at the rectangle's middle with radius 30; the corners lie about 33.9 pixels out, so
  // they take the last stop's colour.
  radial.Gradient = {174, 132, 30, 0};
  radial.Stops = {4, 6};
  s.Ops.push_back(radial);
  return s;
}

Scene shadows() {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {236, 238, 242, 255};
  Op drop;
  drop.Kind = scene::kShadow;
  drop.Rect = {20, 24, 80, 50};
  drop.Radii = all(10);
  drop.Blur = 16;
  drop.Color = {0, 0, 0, 90};
  drop.Cast = {20, 20, 80, 50};
  drop.CastRadii = all(10);
  s.Ops.push_back(drop);
  // A translucent card (alpha 160) drawn over the shadow; the shadow's Rect sits 4 pixels below
  // this card, which matches its Cast.
  s.Ops.push_back(fill({20, 20, 80, 50}, {255, 255, 255, 160}, all(10)));
  Op cont = drop;
  cont.Rect = {140, 24, 80, 50};
  // This copy of the drop shadow clears Cast and sets Continuous.
  cont.Cast = {};
  cont.Continuous = true;
  cont.Color = {40, 60, 200, 140};
  s.Ops.push_back(cont);
  Op card = fill({140, 20, 80, 50}, {255, 255, 255, 255}, all(10));
  card.Continuous = true;
  s.Ops.push_back(card);
  Op sharp;
  sharp.Kind = scene::kShadow;
  sharp.Rect = {20, 100, 60, 40};
  sharp.Blur = 0.8f;  // too little blur: a plain fill
  sharp.Color = {200, 50, 50, 255};
  s.Ops.push_back(sharp);
  // A white card that the inset shadow below shares rect and radii with.
  s.Ops.push_back(fill({100, 95, 120, 50}, {255, 255, 255, 255}, all(12)));
  Op inset;
  inset.Kind = scene::kShadow;
  inset.Inset = true;
  inset.Rect = {100, 95, 120, 50};
  inset.Radii = all(12);
  // Cast is the card shrunk by 4 pixels on each side (104 + 112 = 216 = 220 − 4), with radius 12 −
  // 4 = 8.
  inset.Cast = {104, 99, 112, 42};
  inset.CastRadii = all(8);
  inset.Blur = 8;
  inset.Color = {0, 0, 0, 120};
  s.Ops.push_back(inset);
  return s;
}

Scene clipsAndImages(GoldenAtlases& atlases) {
  Scene s;
  s.Width = 240, s.Height = 160;
  s.Clear = {255, 255, 255, 255};
  // An 8 × 8 checker image with a colour ramp.
  std::vector<uint8_t> px(8 * 8 * 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &px[(y * 8 + x) * 4];
      // Cells where x + y is even get one fixed colour; the others ramp with x and y, up to 7 × 30
      // = 210, which fits in a byte.
      const bool on = (x + y) % 2 == 0;
      p[0] = uint8_t(on ? 255 : x * 30);
      p[1] = uint8_t(on ? 200 : y * 30);
      p[2] = uint8_t(on ? 0 : 160);
      p[3] = 255;
    }
  auto img = scene::NewImage(8, 8, px, 32);
  Op clip;
  clip.Kind = scene::kPushClip;
  clip.Rect = {10, 10, 100, 70};
  clip.Radii = all(24);
  // Ops up to the matching kPopClip are drawn only inside this rounded rectangle.
  s.Ops.push_back(clip);
  Op smooth;
  smooth.Kind = scene::kImage;
  smooth.Image = img;
  smooth.Rect = {0, 0, 80, 80};
  s.Ops.push_back(smooth);
  Op pixelated = smooth;
  // Moved 60 pixels right, so it overlaps the smooth copy by 20 pixels.
  pixelated.Rect = {60, 0, 80, 80};
  pixelated.Pixelated = true;
  pixelated.Grayscale = true;
  s.Ops.push_back(pixelated);
  Op pop;
  pop.Kind = scene::kPopClip;
  s.Ops.push_back(pop);
  Op rotated = fill({-25, -15, 50, 30}, {160, 40, 200, 255}, all(8));
  // The rectangle's own coordinates are centred on the origin (−25..25 by −15..15); the transform
  // combines a translation to 175, 45 with a 30° rotation.
  rotated.Transform = scene::Affine::Translate(175, 45).Mul(scene::Rotation(30));
  rotated.Border = all(3);
  rotated.BorderColor = {40, 0, 60, 255};
  s.Ops.push_back(rotated);
  s.Ops.push_back(fill({10, 95, 100, 55}, {30, 30, 30, 255}, all(6)));
  Op hole;
  hole.Kind = scene::kHole;
  // Lies wholly inside the dark rectangle drawn just before it (30..90 by 105..140 within 10..110
  // by 95..150).
  hole.Rect = {30, 105, 60, 35};
  hole.Radii = all(10);
  s.Ops.push_back(hole);
  // A glyph run: a ring mask in the atlas, drawn twice with its colour and
  // once through a conic paint.
  std::vector<uint8_t> ring(20 * 20);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      const float d = std::hypot(x + 0.5f - 10, y + 0.5f - 10);
      // Coverage is full where the pixel centre is within 2.5 of radius 6.5 and falls to 0 at 3.5
      // away; e.g. d = 3.5 gives 0.5, stored as 127.
      ring[y * 20 + x] = uint8_t(std::clamp(3.5f - std::fabs(d - 6.5f), 0.f, 1.f) * 255);
    }
  scene::Atlas::Allocation a = atlases.mask.alloc(false, 20, 20);
  // Copies the mask into its allocated cell, with a row stride of 20 bytes.
  atlases.mask.Put(a.x, a.y, 20, 20, ring.data(), 20);
  s.MaskAtlas = &atlases.mask;
  auto glyph = [&](float x, float y, Color c) {
    scene::Glyph g;
    g.X = x, g.Y = y, g.W = 20, g.H = 20;
    g.U = uint16_t(a.x), g.V = uint16_t(a.y), g.UW = 20, g.VH = 20;
    g.Color = c;
    return g;
  };
  s.Glyphs = {glyph(125, 100, {0, 120, 0, 255}), glyph(150, 100, {200, 0, 0, 160}),
              glyph(185, 100, {0, 0, 0, 255})};
  // Replaces the stop table with a single red-to-blue pair, which the painted run selects with {0,
  // 2}.
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  Op run;
  run.Kind = scene::kGlyphs;
  // Start and End select glyphs 0 and 1 (green and translucent red), drawn in their own colours;
  // the painted copy takes glyph 2 alone.
  run.Start = 0, run.End = 2;
  s.Ops.push_back(run);
  Op painted = run;
  painted.Start = 2, painted.End = 3;
  painted.Paint = scene::kConic;
  // The conic centre (195, 110) is the middle of the third glyph's 20 by 20 box at (185, 100).
  painted.Gradient = {195, 110, 0, 0};
  painted.Stops = {0, 2};
  s.Ops.push_back(painted);
  return s;
}

}  // namespace

// The list is built once, on the first call. clipsAndImages is stored directly because it is the
// only factory that uses the atlases.
const std::vector<GoldenScene>& GoldenScenes() {
  static const std::vector<GoldenScene> scenes = {
      {"shapes", [](GoldenAtlases&) { return shapes(); }},
      {"paints", [](GoldenAtlases&) { return paints(); }},
      {"shadows", [](GoldenAtlases&) { return shadows(); }},
      {"clips-images", clipsAndImages},
  };
  return scenes;
}

}  // namespace weft::raster::testing
