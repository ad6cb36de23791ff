// Geometry and pixels: flattening, the coverage rasteriser, the stroker and
// the renderer's paints, groups, clips, masks, markers and text.
#include <gtest/gtest.h>

#include <cmath>

#include "weft/internal/svg/coverage.h"
#include "weft/internal/svg/flatten.h"
#include "weft/internal/svg/path_data.h"
#include "weft/internal/svg/render.h"
#include "weft/internal/svg/stroke.h"
#include "weft/internal/svg/test_util.h"

namespace weft::svg {
namespace {

using testing::Pixels;
using testing::RenderText;

Mask fill(const Path& p, bool even_odd, int w, int h, const Matrix& m = {}) {
  Contours c;
  Flatten(p, m, true, &c);
  Rasterizer r;
  Mask out;
  r.Fill(c, even_odd, w, h, &out);
  return out;
}

TEST(SvgFlatten, SegmentCounts) {
  // A straight cubic needs one segment; a curved one follows ⌈√(7.5 d)⌉.
  EXPECT_EQ(CubicSegments({0, 0}, {1, 0}, {2, 0}, {3, 0}), 1);
  // d = hypot(max(|0-20+0|, |10-0+10|), 0) = 20 → ⌈√150⌉ = 13.
  EXPECT_EQ(CubicSegments({0, 0}, {10, 0}, {0, 0}, {10, 0}), 13);
  EXPECT_EQ(CubicSegments({0, 0}, {1e9, 0}, {-1e9, 0}, {0, 0}), kMaxCurveSegments);
  EXPECT_EQ(CubicSegments({0, 0}, {NAN, 0}, {0, 0}, {0, 0}), 1);
  // A lone point that closes stays a sub-path of two equal points; a bare move is dropped.
  Contours c;
  Flatten(ParsePathData("M1 1 M3 3z"), Matrix{}, true, &c);
  ASSERT_EQ(c.Count(), 1u);
  EXPECT_EQ(c.ends[0], 2u);
  EXPECT_TRUE(c.closed[0]);
}

TEST(SvgRaster, SquareAtHalfPixel) {
  // A 2 × 2 square at (0.5, 0.5): edge pixels half covered, corners a quarter.
  Path p;
  AppendRect(p, 0.5, 0.5, 2, 2, 0, 0);
  Mask m = fill(p, false, 4, 4);
  ASSERT_EQ(m.w, 3);
  ASSERT_EQ(m.h, 3);
  int want[3][3] = {{64, 128, 64}, {128, 255, 128}, {64, 128, 64}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(m.At(x, y), want[y][x]) << x << "," << y;
}

TEST(SvgRaster, CircleEdgeIsHalfCovered) {
  // A circle of radius 10 centred on a pixel corner: the pixel straddling the
  // rightmost point of the edge is about half covered.
  Path p;
  AppendEllipse(p, 20, 20.5, 10.5, 10.5);
  Mask m = fill(p, false, 40, 40);
  EXPECT_NEAR(m.At(30, 20), 128, 8);
  EXPECT_EQ(m.At(20, 20), 255);
  EXPECT_EQ(m.At(32, 20), 0);
}

TEST(SvgRaster, FillRulesAndClipping) {
  // Two nested squares in the same direction: non-zero fills the hole, even-odd keeps it.
  Path p = ParsePathData("M0 0h10v10h-10z M3 3h4v4h-4z");
  EXPECT_EQ(fill(p, false, 10, 10).At(5, 5), 255);
  EXPECT_EQ(fill(p, true, 10, 10).At(5, 5), 0);
  EXPECT_EQ(fill(p, true, 10, 10).At(1, 1), 255);
  // A shape mostly outside the target still covers what is inside, exactly.
  Path big;
  AppendRect(big, -100.25, -50, 101.5, 60, 0, 0);  // right edge at x = 1.25
  Mask m = fill(big, false, 4, 4);
  EXPECT_EQ(m.At(0, 2), 255);
  EXPECT_EQ(m.At(1, 2), 64);
  EXPECT_EQ(m.At(2, 2), 0);
  // Far coordinates make the shape invisible rather than overflow anything.
  Path far = ParsePathData("M0 0L3e7 0 0 4z");
  EXPECT_TRUE(fill(far, false, 4, 4).Empty());
}

int contoursFor(const char* d, const char* dash, Cap cap = Cap::kButt) {
  StrokeStyle st;
  st.width = 2;
  st.cap = cap;
  std::vector<double> raw;
  ParseNumberList(dash, &raw);
  st.dashes = NormalizeDashes(raw);
  Contours lines, out;
  Flatten(ParsePathData(d), Matrix{}, false, &lines);
  Stroker s;
  s.Outline(lines, st, Matrix{}, &out);
  return static_cast<int>(out.Count());
}

TEST(SvgStroke, DashPieces) {
  struct Case {
    const char* d;
    const char* dash;
    int polygons;  // butt caps: one rectangle per straight piece
  } cases[] = {
      {"M0 0h100", "", 1},         {"M0 0h100", "10 10", 5},
      {"M0 0h100", "10", 5},        // odd list repeated: 10 10
      {"M0 0h100", "10 10 30", 3},  // on 0-10, 20-50, 60-70
      {"M0 0h95", "10 10", 5},      // the last dash is cut at the end
      {"M0 0h100", "-1 2", 1},      // invalid → solid
  };
  for (const Case& c : cases) EXPECT_EQ(contoursFor(c.d, c.dash), c.polygons) << c.dash;
  // Zero-length dashes with round caps become dots (one circle each).
  EXPECT_EQ(contoursFor("M0 0h40", "0 10", Cap::kRound), 4);
  EXPECT_EQ(contoursFor("M0 0h40", "0 10", Cap::kButt), 0);
  // The piece limit bounds pathological patterns.
  EXPECT_LE(contoursFor("M0 0h1000000", "0.001 0.001"), static_cast<int>(kMaxDashPieces));
}

TEST(SvgStroke, JoinsAndMiterLimit) {
  auto covered = [](const char* join, const char* limit, double x, double y) {
    std::string svg = std::string(
                          "<svg width='40' height='40'><path d='M5 35 L20 5 L35 35' "
                          "fill='none' stroke='black' stroke-width='6' stroke-linejoin='") +
                      join + "' stroke-miterlimit='" + limit + "'/></svg>";
    Pixels p = RenderText(svg, 40, 40);
    return p.Alpha(static_cast<int>(x), static_cast<int>(y));
  };
  // The miter tip lies about 6.7 px above the vertex; just below the tip is
  // covered by a miter only.
  EXPECT_GT(covered("miter", "4", 20, 0), 200);
  EXPECT_EQ(covered("miter", "1", 20, 0), 0);  // limit exceeded → bevel
  EXPECT_EQ(covered("bevel", "4", 20, 0), 0);
  EXPECT_EQ(covered("round", "4", 20, 0), 0);
  EXPECT_GT(covered("round", "4", 20, 2), 100);  // the round join bulges past the bevel
  EXPECT_EQ(covered("bevel", "4", 20, 2), 0);
}

TEST(SvgRender, RingOnlyAndCurrentColour) {
  const std::string ring =
      "<svg viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='2' "
      "stroke-linecap='round'><circle cx='12' cy='12' r='10'/></svg>";
  auto doc = Parse(ring);
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->current);
  Pixels red = testing::Render(*doc, 48, 48, {255, 0, 0, 255});
  EXPECT_EQ(red.Alpha(24, 24), 0);   // no fill: only the ring
  EXPECT_EQ(red.Alpha(24, 4), 255);  // on the ring (r = 20 px, width 4 px)
  const uint8_t* px = red.At(24, 4);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  // The same document drawn in another colour, without parsing again.
  Pixels blue = testing::Render(*doc, 48, 48, {0, 0, 255, 128});
  px = blue.At(24, 4);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 128);  // premultiplied
  EXPECT_EQ(px[3], 128);
}

TEST(SvgRender, GradientsAndSpread) {
  Pixels p = RenderText(
      "<svg width='100' height='10'><linearGradient id='g'><stop offset='0' stop-color='black'/>"
      "<stop offset='1' stop-color='white'/></linearGradient>"
      "<rect width='100' height='10' fill='url(#g)'/></svg>",
      100, 10);
  EXPECT_LE(p.At(0, 5)[0], 3);
  EXPECT_GE(p.At(99, 5)[0], 252);
  EXPECT_NEAR(p.At(50, 5)[0], 128, 3);
  for (int x = 1; x < 100; ++x) EXPECT_GE(p.At(x, 5)[0], p.At(x - 1, 5)[0]);
  // Reflect and repeat beyond the vector (user space, half the width).
  auto at = [](const char* spread, int x) {
    Pixels q = RenderText(std::string("<svg width='100' height='4'><linearGradient id='g' "
                                      "gradientUnits='userSpaceOnUse' x1='0' x2='50' "
                                      "spreadMethod='") +
                              spread +
                              "'><stop offset='0' stop-color='#000'/><stop offset='1' "
                              "stop-color='#fff'/></linearGradient><rect width='100' height='4' "
                              "fill='url(#g)'/></svg>",
                          100, 4);
    return static_cast<int>(q.At(x, 2)[0]);
  };
  EXPECT_GE(at("pad", 75), 254);
  EXPECT_NEAR(at("reflect", 75), 128, 4);
  EXPECT_NEAR(at("repeat", 75), 128, 4);
  EXPECT_LE(at("reflect", 99), 4);
  // Radial: the centre takes the first stop, the corners the last (pad).
  Pixels r = RenderText(
      "<svg width='20' height='20'><radialGradient id='r'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></radialGradient><rect width='20' height='20' "
      "fill='url(#r)'/></svg>",
      20, 20);
  EXPECT_GT(r.At(10, 10)[0], 230);
  EXPECT_GT(r.At(0, 0)[2], 250);
  // A reference to a missing gradient paints nothing; a fallback colour paints.
  Pixels none = RenderText(
      "<svg width='4' height='4'><rect width='4' height='4' "
      "fill='url(#nope)'/></svg>",
      4, 4);
  EXPECT_EQ(none.Alpha(2, 2), 0);
  Pixels fb = RenderText(
      "<svg width='4' height='4'><rect width='4' height='4' "
      "fill='url(#nope) red'/></svg>",
      4, 4);
  EXPECT_EQ(fb.At(2, 2)[0], 255);
}

TEST(SvgRender, GroupOpacityClipAndMask) {
  // Group opacity applies once to the merged group, not per child.
  Pixels g = RenderText(
      "<svg width='20' height='10'><g opacity='0.5'><rect width='15' height='10'/>"
      "<rect x='5' width='15' height='10'/></g></svg>",
      20, 10);
  EXPECT_EQ(g.Alpha(2, 5), 128);
  EXPECT_EQ(g.Alpha(10, 5), 128);
  // Element opacity on a shape with fill and stroke: the stroke's inner half
  // covers the fill without adding up (alpha 128, not 191); a single paint too.
  Pixels fs = RenderText(
      "<svg width='20' height='20'><rect x='5' y='5' width='10' height='10' fill='red' "
      "stroke='blue' stroke-width='4' opacity='0.5'/><rect x='0' y='0' width='3' height='3' "
      "fill='red' opacity='0.5'/></svg>",
      20, 20);
  EXPECT_EQ(fs.Alpha(6, 10), 128);
  EXPECT_EQ(fs.At(6, 10)[2], 128);  // blue stroke on top, premultiplied
  EXPECT_EQ(fs.Alpha(10, 10), 128);
  EXPECT_EQ(fs.Alpha(1, 1), 128);
  // Clip path: only the left half of the rectangle remains.
  Pixels c = RenderText(
      "<svg width='20' height='10'><clipPath id='c'><rect width='10' height='10'/></clipPath>"
      "<rect width='20' height='10' clip-path='url(#c)'/></svg>",
      20, 10);
  EXPECT_EQ(c.Alpha(5, 5), 255);
  EXPECT_EQ(c.Alpha(15, 5), 0);
  // Clip in bounding-box units, with even-odd clip rule making a hole.
  Pixels cb = RenderText(
      "<svg width='20' height='20'><clipPath id='c' clipPathUnits='objectBoundingBox'>"
      "<path clip-rule='evenodd' d='M0 0h1v1h-1z M.25 .25h.5v.5h-.5z'/></clipPath>"
      "<rect x='10' y='10' width='8' height='8' clip-path='url(#c)'/></svg>",
      20, 20);
  EXPECT_EQ(cb.Alpha(11, 11), 255);
  EXPECT_EQ(cb.Alpha(14, 14), 0);
  // Luminance masks: white keeps, 50% grey halves; alpha masks use alpha only.
  Pixels m = RenderText(
      "<svg width='20' height='10'><mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' "
      "width='20' height='10'><rect width='10' height='10' fill='white'/><rect x='10' "
      "width='10' height='10' fill='rgb(128,128,128)'/></mask><rect width='20' height='10' "
      "mask='url(#m)' fill='red'/></svg>",
      20, 10);
  EXPECT_EQ(m.Alpha(5, 5), 255);
  EXPECT_NEAR(m.Alpha(15, 5), 128, 1);
  Pixels ma = RenderText(
      "<svg width='20' height='10'><mask id='m' style='mask-type:alpha'><rect width='20' "
      "height='10' fill='black' fill-opacity='0.25'/></mask><rect width='20' height='10' "
      "mask='url(#m)' fill='red'/></svg>",
      20, 10);
  EXPECT_NEAR(ma.Alpha(5, 5), 64, 1);
}

TEST(SvgRender, UseSymbolNestedSvgAndSwitch) {
  Pixels u = RenderText(
      "<svg width='30' height='10'><defs><symbol id='s' viewBox='0 0 2 2'><rect width='2' "
      "height='2'/></symbol><rect id='r' width='5' height='5' fill='red'/></defs>"
      "<use href='#s' width='10' height='10'/><use xlink:href='#r' x='20' "
      "xmlns:xlink='http://www.w3.org/1999/xlink'/></svg>",
      30, 10);
  EXPECT_EQ(u.Alpha(5, 5), 255);
  EXPECT_EQ(u.At(22, 2)[0], 255);
  EXPECT_EQ(u.Alpha(22, 7), 0);
  // A nested svg clips its content to its viewport.
  Pixels n = RenderText(
      "<svg width='20' height='20'><svg x='5' y='5' width='10' height='10'><rect width='20' "
      "height='20'/></svg></svg>",
      20, 20);
  EXPECT_EQ(n.Alpha(7, 7), 255);
  EXPECT_EQ(n.Alpha(17, 17), 0);
  // switch: the first child without requiredExtensions is drawn.
  Pixels s = RenderText(
      "<svg width='4' height='4'><switch><foreignObject/><rect requiredExtensions='x' "
      "width='4' height='4' fill='red'/><rect width='4' height='4' fill='blue'/><rect "
      "width='4' height='4' fill='green'/></switch></svg>",
      4, 4);
  EXPECT_EQ(s.At(2, 2)[2], 255);
  // A use that refers to its own ancestor draws nothing instead of looping.
  Pixels loop = RenderText("<svg width='4' height='4'><g id='a'><use href='#a'/></g></svg>", 4, 4);
  EXPECT_EQ(loop.Alpha(2, 2), 0);
}

TEST(SvgRender, MarkersAndPaintOrder) {
  // An arrow-head marker oriented along the line, in context-stroke colour.
  Pixels p = RenderText(
      "<svg width='40' height='20'><marker id='m' markerWidth='4' markerHeight='4' refX='0' "
      "refY='2' orient='auto' markerUnits='userSpaceOnUse'><path d='M0 0L4 2L0 4z' "
      "fill='context-stroke'/></marker><path d='M2 10H30' stroke='blue' stroke-width='1' "
      "marker-end='url(#m)'/></svg>",
      40, 20);
  EXPECT_EQ(p.At(31, 10)[2], 255);  // inside the head, past the line's end
  EXPECT_EQ(p.Alpha(36, 10), 0);
  // paint-order stroke puts the fill over the inner half of the stroke.
  Pixels o = RenderText(
      "<svg width='20' height='20'><rect x='5' y='5' width='10' height='10' fill='red' "
      "stroke='blue' stroke-width='4' paint-order='stroke'/></svg>",
      20, 20);
  EXPECT_EQ(o.At(6, 10)[0], 255);  // fill wins inside
  EXPECT_EQ(o.At(4, 10)[2], 255);  // stroke outside
}

// Every character is a box 0.5 em wide and 0.7 em tall on the baseline.
class BoxFonts : public Fonts {
 public:
  bool Outline(const FontRequest& r, TextOutline* out) override {
    out->path = Path{};
    double w = r.size / 2;
    for (size_t i = 0; i < r.text.size(); ++i)
      AppendRect(out->path, i * w + 1, -0.7 * r.size, w - 2, 0.7 * r.size, 0, 0);
    out->advance = w * static_cast<double>(r.text.size());
    out->ascent = 0.8 * r.size, out->descent = 0.2 * r.size;
    ++calls;
    return true;
  }
  int calls = 0;
};

TEST(SvgRender, TextThroughFonts) {
  auto doc = Parse(
      "<svg width='100' height='40'><text x='50' y='30' font-size='20' text-anchor='middle' "
      "fill='red'>  ab\n   cd </text></svg>");
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->root->children.size(), 1u);
  ASSERT_EQ(doc->root->children[0]->text.size(), 1u);
  EXPECT_EQ(doc->root->children[0]->text[0].text, "ab cd");  // white space collapsed
  Pixels p;
  p.w = 100, p.h = 40;
  p.pix.assign(100 * 40 * 4, 0);
  BoxFonts fonts;
  doc->Draw(p.View(), {0, 0, 0, 255}, false, false, &fonts);
  EXPECT_EQ(fonts.calls, 1);
  // "ab cd" is 50 wide, centred on 50: from 25 to 75.
  EXPECT_EQ(p.At(27, 25)[0], 255);
  EXPECT_EQ(p.Alpha(22, 25), 0);
  EXPECT_EQ(p.Alpha(78, 25), 0);
  EXPECT_EQ(p.Alpha(50, 35), 0);  // below the baseline
  // Without fonts, text is skipped quietly.
  Pixels q = testing::Render(*doc, 100, 40);
  EXPECT_EQ(q.Alpha(27, 25), 0);
}

// Draws `svg` (100 × 40) with BoxFonts.
Pixels drawText(const std::string& svg) {
  auto doc = Parse(svg);
  EXPECT_TRUE(doc.has_value());
  Pixels p;
  p.w = 100, p.h = 40;
  p.pix.assign(100 * 40 * 4, 0);
  BoxFonts fonts;
  if (doc) doc->Draw(p.View(), {0, 0, 0, 255}, false, false, &fonts);
  return p;
}

TEST(SvgRender, TextPositionsEachCharacter) {
  // Boxes are 10 wide (9 drawn from x + 1) and 14 tall above the baseline.
  struct Probe {
    int x, y;
    bool inked;
  };
  struct Case {
    const char* name;
    const char* text;
    std::vector<Probe> probes;
  } cases[] = {
      // x list per character; dy moves b and everything after it down by 5;
      // d follows c without a position of its own.
      {"lists",
       "<text x='10 30 50' y='20' dy='0 5'>abcd</text>",
       {{15, 8, true},
        {15, 23, false},
        {35, 8, false},
        {35, 23, true},
        {65, 23, true},
        {25, 15, false}}},
      // dx shifts the pen: b at 10 + 10 + 10.
      {"dx",
       "<text x='10' y='20' dx='0 10'>ab</text>",
       {{15, 15, true}, {25, 15, false}, {35, 15, true}}},
      // A tspan's lists count from its own first character; the text after it
      // continues from where the tspan ended.
      {"tspan",
       "<text x='0' y='20'>a<tspan dx='5'>b</tspan>c</text>",
       {{5, 15, true}, {12, 15, false}, {20, 15, true}, {30, 15, true}, {37, 15, false}}},
      // Rotated characters turn about their origin on the baseline; the last
      // value repeats; the pen still advances horizontally.
      {"rotate",
       "<text x='20' y='20' rotate='90'>ab</text>",
       {{25, 25, true}, {25, 15, false}, {42, 25, true}, {42, 32, false}}},
      // Middle anchoring measures the chunk including its dx shifts: "ab" with
      // 20 between is 40 wide, centred on 50.
      {"anchor",
       "<text x='50' y='20' dx='0 20' text-anchor='middle'>ab</text>",
       {{35, 15, true}, {45, 15, false}, {65, 15, true}, {72, 15, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixels p = drawText(
        std::string("<svg width='100' height='40' font-size='20' fill='red'>") + c.text + "</svg>");
    for (const Probe& pr : c.probes)
      EXPECT_EQ(p.Alpha(pr.x, pr.y) > 128, pr.inked) << pr.x << ", " << pr.y;
  }
  // A text path is not supported: listed, and its characters are not drawn.
  auto doc =
      Parse("<svg><path id='p' d='M0 0H90'/><text><textPath href='#p'>ab</textPath></text></svg>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->unsupported, std::vector<std::string>{"textPath"});
}

TEST(SvgRender, NestedGroupLayersStayWithinABudget) {
  // Every group with opacity takes a layer the size of the target: 100 nested
  // ones at 1024 × 1024 would hold 400 MiB at once.
  auto nested = [](int depth, const char* opacity = "0.5", const char* size = "10",
                   const char* at = "0") {
    std::string svg = "<svg viewBox='0 0 10 10'>";
    for (int i = 0; i < depth; ++i) svg += std::string("<g opacity='") + opacity + "'>";
    svg += std::string("<rect x='") + at + "' y='" + at + "' width='" + size + "' height='" + size +
           "' fill='red'/>";
    for (int i = 0; i < depth; ++i) svg += "</g>";
    return svg + "</svg>";
  };
  std::vector<uint8_t> pix(size_t{1024} * 1024 * 4);
  const Image image{pix.data(), 1024, 1024, 1024 * 4};
  const Matrix m = Matrix::Scale(102.4, 102.4);
  {
    auto doc = Parse(nested(3));
    ASSERT_TRUE(doc.has_value());
    Renderer r;
    r.Draw(*doc->root, image, m, {0, 0, 0, 255}, nullptr);
    EXPECT_NEAR(pix[(512 * 1024 + 512) * 4 + 3], 32, 1);  // 255 × 0.5³
    EXPECT_EQ(r.PeakLayerBytes(), 4 * pix.size());        // the target's layer and three more
  }
  std::fill(pix.begin(), pix.end(), 0);
  auto doc = Parse(nested(100));
  ASSERT_TRUE(doc.has_value());
  Renderer r;
  r.Draw(*doc->root, image, m, {0, 0, 0, 255}, nullptr);
  EXPECT_LE(r.PeakLayerBytes(), size_t{256} << 20);
  EXPECT_GE(r.PeakLayerBytes(), size_t{252} << 20);
  // The groups beyond the budget are not drawn, like groups nested too deep.
  EXPECT_EQ(pix[(512 * 1024 + 512) * 4 + 3], 0);
  // Layers only cover what their groups paint: the same nesting around a
  // small square takes about 100 layers of 104 × 104 pixels, all drawn.
  std::fill(pix.begin(), pix.end(), 0);
  auto small = Parse(nested(100, "0.99", "1", "4"));
  ASSERT_TRUE(small.has_value());
  Renderer q;
  q.Draw(*small->root, image, m, {0, 0, 0, 255}, nullptr);
  EXPECT_GT(pix[(460 * 1024 + 460) * 4 + 3], 50);  // 255 × (252/255)^100, with rounding
  EXPECT_EQ(pix[(400 * 1024 + 400) * 4 + 3], 0);
  EXPECT_LT(q.PeakLayerBytes(), pix.size() + size_t{101} * 106 * 106 * 4);
}

TEST(SvgRender, GroupLayersHoldEverythingTheirShapesPaint) {
  // A clip that keeps everything gives its group a layer of its own; the
  // layer is sized to what the group paints, so the picture must equal the
  // shape drawn without the group, whatever reaches beyond the path itself.
  const char* shapes[] = {
      "<path d='M4 30 L30 4 L34 30' fill='none' stroke='red' stroke-width='4' "
      "stroke-linejoin='miter' stroke-miterlimit='20'/>",
      "<path d='M10 20 H30' stroke='red' stroke-width='12' stroke-linecap='square'/>",
      "<path d='M10 10 L30 30 L10 30' fill='none' stroke='red' stroke-width='9' "
      "stroke-linejoin='round' stroke-linecap='round' transform='rotate(30 20 20)'/>",
      "<circle cx='20' cy='20' r='12' fill='none' stroke='red' stroke-width='5' "
      "stroke-dasharray='3 2'/>",
      "<path d='M20 6 a14 10 0 1 1-0.1 0z' fill='red' transform='skewX(20) translate(-6 0)'/>",
      "<g transform='scale(1.5)'><path d='M8 8 L16 20' stroke='red' stroke-width='3' "
      "stroke-linecap='square'/></g>",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    const std::string plain = std::string("<svg width='40' height='40'>") + shape + "</svg>";
    const std::string grouped =
        std::string(
            "<svg width='40' height='40'><clipPath id='all'><rect x='-100' y='-100' width='300' "
            "height='300'/></clipPath><g clip-path='url(#all)'>") +
        shape + "</g></svg>";
    const Pixels a = RenderText(plain, 40, 40), b = RenderText(grouped, 40, 40);
    EXPECT_EQ(a.pix, b.pix);
    int inked = 0;
    for (int i = 3; i < static_cast<int>(a.pix.size()); i += 4) inked += a.pix[i] > 0;
    EXPECT_GT(inked, 20);
  }
}

TEST(SvgRender, FitRotateAndEmptyTargets) {
  auto doc = Parse(
      "<svg viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='1.8' "
      "stroke-linecap='round'><path d='M5 12h14'/></svg>");
  ASSERT_TRUE(doc.has_value());
  // Meet in a wide image: centred horizontally.
  Pixels wide = testing::Render(*doc, 48, 24);
  EXPECT_EQ(wide.Alpha(24, 12), 230);  // the bar covers y 11.1 .. 12.9
  EXPECT_EQ(wide.Alpha(24, 11), 230);
  EXPECT_EQ(wide.Alpha(15, 12), 0);  // 12 + 5 - 0.9 = 16.1 is the bar's left end
  EXPECT_GT(wide.Alpha(17, 12), 200);
  // Ignore aspect stretches the bar to the full width.
  Pixels stretched;
  stretched.w = 48, stretched.h = 24;
  stretched.pix.assign(48 * 24 * 4, 0);
  doc->Draw(stretched.View(), {0, 0, 0, 255}, true);
  EXPECT_GT(stretched.Alpha(10, 12), 200);
  // Rotated by 90°: a vertical bar.
  Pixels rot;
  rot.w = rot.h = 24;
  rot.pix.assign(24 * 24 * 4, 0);
  doc->DrawRotated(rot.View(), 24, 24, 90, {0, 0, 0, 255});
  EXPECT_EQ(rot.Alpha(12, 6), 230);
  EXPECT_EQ(rot.Alpha(6, 12), 0);
  // A zero-sized target draws nothing and does not crash.
  doc->Draw(Image{nullptr, 0, 0, 0}, {0, 0, 0, 255});
  uint8_t one[4] = {};
  doc->Draw(Image{one, 1, 0, 4}, {0, 0, 0, 255});
  EXPECT_EQ(one[3], 0);
}

TEST(SvgRender, ImageElementAndBrokenPath) {
  // <image> is listed and skipped; the rest draws.
  auto doc = Parse(
      "<svg width='8' height='8'><image href='a.png' width='8' height='8'/>"
      "<rect width='4' height='4'/></svg>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->unsupported, std::vector<std::string>{"image"});
  EXPECT_EQ(testing::Render(*doc, 8, 8).Alpha(2, 2), 255);
  // A path whose data breaks after the first command draws that command.
  Pixels p = RenderText(
      "<svg width='10' height='10'><path d='M0 0h10v10h-10z L 5 q' "
      "/></svg>",
      10, 10);
  EXPECT_EQ(p.Alpha(5, 5), 255);
  Pixels q = RenderText(
      "<svg width='10' height='10'><path d='M1 5h8 X 0 0 10 10' stroke='red' "
      "stroke-width='2'/></svg>",
      10, 10);
  EXPECT_EQ(q.At(5, 5)[0], 255);
  EXPECT_EQ(q.Alpha(5, 8), 0);
}

}  // namespace
}  // namespace weft::svg
