// Reading documents: XML, values, path data, style sheets and the cascade.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "weft/internal/svg/compile.h"
#include "weft/internal/svg/css.h"
#include "weft/internal/svg/doc.h"
#include "weft/internal/svg/path_data.h"
#include "weft/internal/svg/values.h"
#include "weft/internal/svg/xml.h"

namespace weft::svg {
namespace {

// The first shape of a compiled tree (depth first).
const Shape* firstShape(const Node& n) {
  // Checks a node before its children, and the children in order; nullptr when no node in the
  // subtree carries a shape.
  if (n.shape) return n.shape.get();
  for (const auto& c : n.children)
    if (const Shape* s = firstShape(*c)) return s;
  return nullptr;
}

const Shape* shapeOf(const std::string& svg) {
  static std::vector<Doc> keep;  // keeps trees alive for the returned pointer
  auto doc = Parse(svg);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  // On a parse failure the message is reported and nullptr returned, so callers assert non-null
  // before using the result.
  if (!doc) return nullptr;
  keep.push_back(*doc);
  return firstShape(*keep.back().root);
}

// Each bad input must fail, and its message must begin with the given prefix; XML errors carry the
// "svg: " that ParseDoc wraps around them.
TEST(SvgParse, Errors) {
  struct Case {
    std::string src, message_prefix;
  } cases[] = {
      {"<g/>", "svg: no svg element"},
      {"", "svg: no svg element"},
      {"<svg><g></svg>", "svg: XML syntax error on line 1: element <g> closed by </svg>"},
      {"<svg>", "svg: XML syntax error on line 1: unexpected EOF"},
      {"<svg a=1/>", "svg: XML syntax error"},
      {"<svg>&bogus;</svg>", "svg: XML syntax error"},
      {"<?xml version='1.0' encoding='shift_jis'?><svg/>", "svg: xml: encoding"},
  };
  for (const Case& c : cases) {
    auto doc = Parse(c.src);
    ASSERT_FALSE(doc.has_value()) << c.src;
    EXPECT_TRUE(doc.error().Message().starts_with(c.message_prefix))
        << c.src << " → " << doc.error().Message();
  }
}

TEST(SvgParse, TooManyElements) {
  std::string many = "<svg>";
  // kMaxElements groups plus the root element is one over the limit.
  for (size_t i = 0; i < kMaxElements; ++i) many += "<g/>";
  many += "</svg>";
  auto doc = Parse(many);  // the root plus 131072 groups
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().Message(), "svg: too many elements");
  // Uses multiply elements: ten levels of tenfold uses must not explode.
  std::string bomb = "<svg><defs><g id='a0'><rect width='1' height='1'/></g>";
  // Each a<i> holds ten uses of a<i-1>, so a10 stands for 10^10 rects; the limit has to count
  // elements as uses expand them, not as written.
  for (int i = 1; i <= 10; ++i) {
    bomb += "<g id='a" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) bomb += "<use href='#a" + std::to_string(i - 1) + "'/>";
    bomb += "</g>";
  }
  bomb += "</defs><use href='#a10'/></svg>";
  auto b = Parse(bomb);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().Message(), "svg: too many elements");
}

TEST(SvgParse, EncodingsEntitiesAndNamespaces) {
  // Latin-1 and Windows-1252 bytes become UTF-8 text.
  XmlDoc x, w, e;
  // Node 3 is the character data inside <text>, after the document (0), svg (1) and the text
  // element (2).
  ASSERT_TRUE(ReadXml("<?xml version='1.0' encoding='ISO-8859-1'?><svg><text>\xe9</text></svg>", &x)
                  .IsNull());
  // A single byte in the declared encoding becomes its UTF-8 sequence: two bytes here, three in
  // the next case.
  EXPECT_EQ(x.nodes[3].text, "\xc3\xa9");
  ASSERT_TRUE(
      ReadXml("<?xml version='1.0' encoding='windows-1252'?><svg><text>\x80</text></svg>", &w)
          .IsNull());
  EXPECT_EQ(w.nodes[3].text, "\xe2\x82\xac");
  // The internal DTD entity w expands inside an attribute, the character reference and &lt;
  // decode, and prefixes resolve by their namespace URI rather than by name.
  base::Error err = ReadXml(
      "<!DOCTYPE svg [<!ENTITY w \"12\">]><s:svg xmlns:s='http://www.w3.org/2000/svg' "
      "xmlns:l='http://www.w3.org/1999/xlink' xmlns:i='urn:x'><s:rect width='&w;' "
      "l:href='#a&#x41;&lt;'/><i:junk/></s:svg>",
      &e);
  ASSERT_TRUE(err.IsNull()) << err.Message();
  // Prefix s is bound to the SVG namespace, so elements come out unprefixed; the xlink attribute
  // is stored as xlink:href whatever its prefix; an unknown namespace keeps its URI in braces.
  const XmlNode& rect = e.nodes[2];
  EXPECT_EQ(e.nodes[1].name, "svg");
  EXPECT_EQ(rect.name, "rect");
  EXPECT_EQ(*rect.Attr("width"), "12");
  EXPECT_EQ(*rect.Attr("xlink:href"), "#aA<");
  EXPECT_EQ(e.nodes[3].name, "{urn:x}junk");
}

TEST(SvgParse, Lengths) {
  struct Case {
    const char* text;
    double value;
    bool percent, ok;
  } cases[] = {
      {"12", 12, false, true},     {"12px", 12, false, true},   {"3pt", 4, false, true},
      {"1pc", 16, false, true},    {"1in", 96, false, true},    {"2.54cm", 96, false, true},
      {"25.4MM", 96, false, true}, {"101.6q", 96, false, true}, {"2em", 32, false, true},
      {"1rem", 16, false, true},   {"1ex", 8, false, true},     {"50%", 50, true, true},
      {"1e1", 10, false, true},    {" 7 ", 7, false, true},     {"5furlongs", 0, false, false},
      {"", 0, false, false},       {"px", 0, false, false},
  };
  // Absolute units convert at 96 per inch: 3pt is 3·96/72 = 4, 1pc is 16, and 2.54cm, 25.4mm and
  // 101.6 quarter-millimetres are each one inch. Font-relative units use a size of 16, with ex as
  // half of it. Percentages keep their number and set percent. Unit names ignore case, and
  // surrounding spaces are allowed.
  for (const Case& c : cases) {
    Length l;
    bool ok = ParseLength(c.text, &l);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_NEAR(l.value, c.value, 1e-9) << c.text;
      EXPECT_EQ(l.percent, c.percent) << c.text;
    }
  }
}

TEST(SvgParse, Colors) {
  struct Case {
    const char* text;
    int r, g, b, a;  // -1: invalid
  } cases[] = {
      {"#f00", 255, 0, 0, 255},
      {"#0f08", 0, 255, 0, 136},
      {"#12345678", 0x12, 0x34, 0x56, 0x78},
      {"#abcdef", 0xab, 0xcd, 0xef, 255},
      {"rgb(255, 0, 128)", 255, 0, 128, 255},
      {"rgb(100% 50% 0%)", 255, 128, 0, 255},
      {"rgba(0,0,255,0.5)", 0, 0, 255, 128},
      {"rgb(0 0 0 / 25%)", 0, 0, 0, 64},
      {"hsl(120, 100%, 50%)", 0, 255, 0, 255},
      {"hsl(0.5turn 100% 50%)", 0, 255, 255, 255},
      {"hsla(240deg, 100%, 50%, 0.5)", 0, 0, 255, 128},
      {"RebeccaPurple", 0x66, 0x33, 0x99, 255},
      {"transparent", 0, 0, 0, 0},
      {"#cd853f icc-color(acmecmyk, 0.11, 0.48, 0.83, 0.00)", 0xcd, 0x85, 0x3f, 255},
      {"#12345", -1, 0, 0, 0},
      {"notacolour", -1, 0, 0, 0},
      {"rgb(1,2)", -1, 0, 0, 0},
  };
  // Channels are compared after scaling to 0..255, where halves round up: 50% and alpha 0.5 give
  // 128, and 25% gives 64. Four- and eight-digit hex carry alpha, so #0f08 has alpha 0x88 = 136. A
  // trailing icc-color() is ignored. Five hex digits, unknown names and too few rgb arguments
  // fail.
  for (const Case& c : cases) {
    Rgba col;
    bool current;
    bool ok = ParseColor(c.text, &col, &current);
    EXPECT_EQ(ok, c.r >= 0) << c.text;
    if (!ok || c.r < 0) continue;
    EXPECT_EQ(std::lround(col.r * 255), c.r) << c.text;
    EXPECT_EQ(std::lround(col.g * 255), c.g) << c.text;
    EXPECT_EQ(std::lround(col.b * 255), c.b) << c.text;
    EXPECT_EQ(std::lround(col.a * 255), c.a) << c.text;
  }
  Rgba col;
  bool current = false;
  // currentColor is valid and sets the current flag instead of fixing a colour; the colour is
  // resolved when drawing.
  ASSERT_TRUE(ParseColor("currentColor", &col, &current));
  EXPECT_TRUE(current);
}

TEST(SvgParse, Transforms) {
  Matrix m;
  // A point goes through the list right to left: scale first, translate last.
  ASSERT_TRUE(ParseTransform("translate(10,20) rotate(90 5 5) scale(2)", &m));
  Point p = m.Apply({1, 0});  // scale → (2,0); rotate about (5,5) → (10,2); translate
  EXPECT_NEAR(p.x, 20, 1e-9);
  EXPECT_NEAR(p.y, 22, 1e-9);
  // Commas may separate transforms. skewX(45) takes (0,1) to (1,1), then the matrix translates by
  // (3,4) to (4,5).
  ASSERT_TRUE(ParseTransform("matrix(1 0 0 1 3 4), skewX(45)", &m));
  p = m.Apply({0, 1});
  EXPECT_NEAR(p.x, 4, 1e-9);
  EXPECT_NEAR(p.y, 5, 1e-9);
  // rotate takes one or three arguments, so two fail, as does an unclosed argument list.
  EXPECT_FALSE(ParseTransform("rotate(1,2)", &m));
  EXPECT_FALSE(ParseTransform("translate(1", &m));
}

std::string opsOf(const Path& p) {
  std::string s;
  // Indexes the letters by each op's enum value, so the string's order must follow PathOp's order:
  // move, line, cubic, close.
  for (PathOp op : p.ops) s += "MLCZ"[static_cast<int>(op)];
  return s;
}

TEST(SvgPathData, Grammar) {
  struct Case {
    const char* d;
    const char* ops;
    double last_x, last_y;
  } cases[] = {
      {"M5 12h14", "ML", 19, 12},
      {"m6 9 6 6 6-6", "MLL", 18, 9},  // repeated pairs after m continue as l
      {"M18 6 6 18M6 6l12 12", "MLML", 18, 18},
      {"M0 0L10 0V5H2z l1 1", "MLLLZML", 1, 1},  // after z, drawing restarts at the start
      {"M.5.5.5.5", "ML", .5, .5},               // a second point starts a new number
      {"M0 0Q5 5 10 0T20 0", "MCC", 20, 0},
      {"M0 0C1 1 2 1 3 0S5-1 6 0", "MCC", 6, 0},
      {"M1e1-1e1", "M", 10, -10},
      {"M5 12h14 L 3", "ML", 19, 12},  // an error keeps what came before
      {"M5 12h14 X 3 3", "ML", 19, 12},
      {"L 1 1", "", 0, 0},                   // must start with a move
      {"M0 0A0 5 0 0 1 10 0", "ML", 10, 0},  // zero radius → line
  };
  // Quadratics show as C because they are stored as cubics. In the z case the pen returns to
  // (0,0), so l1 1 first emits a move there and then a line to (1,1). The last point is checked
  // only when the path has points.
  for (const Case& c : cases) {
    Path p = ParsePathData(c.d);
    EXPECT_EQ(opsOf(p), c.ops) << c.d;
    if (!p.pts.empty()) {
      EXPECT_NEAR(p.pts.back().x, c.last_x, 1e-9) << c.d;
      EXPECT_NEAR(p.pts.back().y, c.last_y, 1e-9) << c.d;
    }
  }
}

TEST(SvgPathData, CompactArcFlags) {
  // The moon's arc: flags written together parse as large-arc 1, sweep 1.
  Path p = ParsePathData("M20.985 12.486a9 9 0 1 1-9.473-9.472");
  ASSERT_GE(p.ops.size(), 4u);  // a large arc needs at least three quarter pieces
  EXPECT_EQ(p.ops[0], PathOp::kMove);
  for (size_t i = 1; i < p.ops.size(); ++i) EXPECT_EQ(p.ops[i], PathOp::kCubic);
  // Relative end: 20.985 − 9.473 = 11.512 and 12.486 − 9.472 = 3.014.
  EXPECT_NEAR(p.pts.back().x, 11.512, 1e-9);
  EXPECT_NEAR(p.pts.back().y, 3.014, 1e-9);
  // The large arc passes far from the chord: it reaches below y = 20.
  Box b = p.TightBounds();
  // y1 is the bottom edge, since y grows downward.
  EXPECT_GT(b.y1, 20);
  // The same arc with large-arc 0 stays near the chord.
  Box small = ParsePathData("M20.985 12.486a9 9 0 0 1-9.473-9.472").TightBounds();
  EXPECT_LT(small.y1, 13);
}

TEST(SvgPathData, ArcPiecesAndRadiusScaling) {
  // A half circle: two quarter pieces with control distance 4/3·tan(π/8)·r.
  Path p = ParsePathData("M0 0A10 10 0 0 1 20 0");
  ASSERT_EQ(opsOf(p), "MCC");
  // A half turn in two pieces makes step/4 equal π/8. The first control leaves the start upward
  // (negative y) by k, and the join point is the circle's top at (10, −10).
  double k = 4.0 / 3 * std::tan(std::numbers::pi / 8) * 10;
  EXPECT_NEAR(p.pts[1].x, 0, 1e-9);
  EXPECT_NEAR(p.pts[1].y, -k, 1e-9);
  EXPECT_NEAR(p.pts[3].x, 10, 1e-9);
  EXPECT_NEAR(p.pts[3].y, -10, 1e-9);
  // Radii too small for the endpoints are scaled up to a half ellipse.
  Path q = ParsePathData("M0 0A1 1 0 0 1 20 0");
  // Radius 1 with endpoints 20 apart is scaled by √100 = 10, so the top reaches y = −10.
  EXPECT_NEAR(q.TightBounds().y0, -10, 1e-6);
}

TEST(SvgCss, SelectorsAndMedia) {
  StyleSheet sheet;
  ParseStyleSheet(
      "/* c */ g > .a, #x rect { fill: red !important; stroke:blue }"
      "rect:hover { fill: green } a[href] { fill: pink } @import url(x.css);"
      "@media (prefers-color-scheme: dark) { .a { fill: white } }"
      "@media print { .a { fill: gray } } @font-face { font-family: X }"
      "@supports (display:grid) { .a { fill: navy } }",
      &sheet);
  // Only three rules survive: the first, the hover rule (kept but marked never-matching) and the
  // dark-scheme rule. The a[href] rule, @import, print media, @font-face and @supports leave no
  // rule.
  ASSERT_EQ(sheet.rules.size(), 3u);
  EXPECT_EQ(sheet.rules[0].selectors.size(), 2u);
  // An id weighs 10000, a class 100 and a type 1, so g > .a is 101 and #x rect is 10001.
  EXPECT_EQ(sheet.rules[0].selectors[0].specificity, 101);
  EXPECT_EQ(sheet.rules[0].selectors[1].specificity, 10001);
  ASSERT_EQ(sheet.rules[0].decls.size(), 2u);
  EXPECT_TRUE(sheet.rules[0].decls[0].important);
  EXPECT_TRUE(sheet.rules[1].selectors[0].parts[0].never);
  // The dark-scheme rule applies only in the dark scheme. Its presence marks the sheet scheme
  // dependent, which makes ParseDoc compile a second, dark tree.
  EXPECT_FALSE(sheet.rules[2].light);
  EXPECT_TRUE(sheet.rules[2].dark);
  EXPECT_TRUE(sheet.scheme_dependent);

  XmlDoc xml;
  ASSERT_TRUE(ReadXml("<svg><g><rect class='a b'/></g><g><g><rect class='a'/></g></g></svg>", &xml)
                  .IsNull());
  const Selector& child = sheet.rules[0].selectors[0];  // g > .a
  // Node indices: 1 svg, 2 g, 3 rect.a.b, 4 g, 5 g, 6 rect.a.
  EXPECT_TRUE(Matches(child, xml, 3));
  EXPECT_FALSE(Matches(child, xml, 4));  // a g, not an .a
  EXPECT_TRUE(Matches(child, xml, 6));   // the nested rect's parent is a g too
  StyleSheet s2;
  ParseStyleSheet("svg .a.b {}", &s2);
  // A compound selector needs every class: node 3 has a and b, node 6 only a.
  EXPECT_TRUE(Matches(s2.rules[0].selectors[0], xml, 3));
  EXPECT_FALSE(Matches(s2.rules[0].selectors[0], xml, 6));
}

TEST(SvgCss, LongSelectorOnDeepTree) {
  // Twelve descendant steps that cannot all match over 300 nested groups:
  // without remembering failed steps this explores C(300, 12) ancestor choices.
  std::string src = "<svg>";
  for (int i = 0; i < 300; ++i) src += "<g>";
  src += "<rect/>";
  for (int i = 0; i < 300; ++i) src += "</g>";
  src += "</svg>";
  XmlDoc xml;
  ASSERT_TRUE(ReadXml(src, &xml).IsNull());
  StyleSheet sheet;
  ParseStyleSheet("a g g g g g g g g g g g rect {} svg g g g g g g g g g g g rect {}", &sheet);
  int rect = 302;  // after the document, the svg and 300 groups
  ASSERT_EQ(xml.nodes[rect].name, "rect");
  // The first selector starts with an a element that no ancestor is, so it fails. The second is as
  // long but starts at svg, and it matches.
  EXPECT_FALSE(Matches(sheet.rules[0].selectors[0], xml, rect));
  EXPECT_TRUE(Matches(sheet.rules[1].selectors[0], xml, rect));
}

Rgba fillOf(const std::string& svg) {
  const Shape* s = shapeOf(svg);
  // A missing shape yields a default Rgba, so the case fails on the value instead of dereferencing
  // null.
  return s ? s->fill.color : Rgba{};
}

TEST(SvgCss, CascadeOrder) {
  // The CSS green keyword has 128/255 in its green channel, compared exactly as a float.
  const Rgba red{1, 0, 0, 1}, green{0, 128 / 255.f, 0, 1}, blue{0, 0, 1, 1};
  struct Case {
    const char* name;
    std::string svg;
    Rgba want;
  } cases[] = {
      {"sheet beats presentation attribute",
       "<svg><style>rect{fill:red}</style><rect fill='blue' width='1' height='1'/></svg>", red},
      {"style attribute beats sheet",
       "<svg><style>#r{fill:red}</style><rect id='r' style='fill:blue' width='1' "
       "height='1'/></svg>",
       blue},
      {"important sheet beats style attribute",
       "<svg><style>rect{fill:red!important}</style><rect style='fill:blue' width='1' "
       "height='1'/></svg>",
       red},
      {"specificity beats order",
       "<svg><style>#r{fill:green} rect{fill:red}</style><rect id='r' width='1' "
       "height='1'/></svg>",
       green},
      {"later rule wins at equal specificity",
       "<svg><style>.c{fill:red} .c{fill:blue}</style><rect class='c' width='1' "
       "height='1'/></svg>",
       blue},
      {"inherited from group", "<svg><g fill='green'><rect width='1' height='1'/></g></svg>",
       green},
      {"inherit keyword",
       "<svg fill='red'><g fill='blue'><rect fill='inherit' width='1' height='1'/></g></svg>",
       blue},
      {"initial keyword",
       "<svg fill='red'><rect fill='initial' width='1' height='1'/></svg>",
       {0, 0, 0, 1}},
      {"invalid value falls back to initial",
       "<svg fill='red'><rect fill='bogus' width='1' height='1'/></svg>",
       {0, 0, 0, 1}},
      {"custom property",
       "<svg style='--c: blue'><rect style='fill: var(--c)' width='1' height='1'/></svg>", blue},
      {"custom property fallback",
       "<svg><rect style='fill: var(--missing, green)' width='1' height='1'/></svg>", green},
      {"currentColor uses color",
       "<svg color='green'><rect fill='currentColor' width='1' height='1'/></svg>", green},
      {"hover never matches",
       "<svg><style>rect:hover{fill:red}</style><rect fill='blue' width='1' height='1'/></svg>",
       blue},
      {"style element with another type is ignored",
       "<svg><style type='text/other'>rect{fill:red}</style><rect fill='blue' width='1' "
       "height='1'/></svg>",
       blue},
  };
  // The cases cover presentation attributes, sheets by specificity and order, style attributes and
  // !important, plus inheritance, keywords, var() and currentColor. initial and an invalid value
  // both give the initial fill, opaque black.
  for (const Case& c : cases) {
    Rgba got = fillOf(c.svg);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(SvgCss, DarkTreeAndBasicParse) {
  const std::string src =
      "<svg viewBox='0 0 2 2'><style>rect{fill:black} @media (prefers-color-scheme: dark) "
      "{ rect { fill: white } }</style><rect width='2' height='2'/></svg>";
  auto doc = Parse(src);
  ASSERT_TRUE(doc.has_value());
  // The dark-scheme rule makes a second tree: root gets the black fill, dark the white one.
  ASSERT_TRUE(doc->dark != nullptr);
  EXPECT_EQ(firstShape(*doc->root)->fill.color, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(firstShape(*doc->dark)->fill.color, (Rgba{1, 1, 1, 1}));
  // Without sheets there is no dark tree and the initial black fill remains.
  auto basic = ParseBasic(
      "<svg><style>rect{fill:red}</style><rect style='stroke:blue' width='1' height='1'/>"
      "<text>hi</text></svg>");
  ASSERT_TRUE(basic.has_value());
  // ParseBasic skips style sheets, so there is no dark tree and rect{fill:red} has no effect,
  // while the style attribute still sets the stroke. Only the rect becomes a child of the root;
  // the text gives none.
  EXPECT_EQ(basic->dark, nullptr);
  ASSERT_EQ(basic->root->children.size(), 1u);
  const Shape* s = firstShape(*basic->root);
  EXPECT_EQ(s->fill.color, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(s->stroke.color, (Rgba{0, 0, 1, 1}));
}

TEST(SvgCompile, UnsupportedListAndViewport) {
  auto doc = Parse(
      "<svg width='48' height='32'><image href='x.png'/><rect width='1' height='1' "
      "filter='url(#f)' style='mix-blend-mode:multiply'/><animate/><clipPath id='c'><text>x</text>"
      "</clipPath><rect width='3' height='3' "
      "clip-path='url(#c)'/><title>t</title><desc>d</desc><metadata/><rect width='2' height='2' "
      "style='filter:none'/></svg>");
  ASSERT_TRUE(doc.has_value());
  // The list is sorted and has no duplicates, so the clipPath entry, starting with '<', comes
  // before the letters. filter:none, title, desc and metadata add nothing.
  std::vector<std::string> want = {"<text> in <clipPath>", "animate", "filter", "image",
                                   "mix-blend-mode"};
  EXPECT_EQ(doc->unsupported, want);
  // Plain width and height give the document size directly.
  EXPECT_EQ(doc->w, 48);
  EXPECT_EQ(doc->h, 32);
  struct Case {
    const char* svg;
    double w, h;
  } sizes[] = {
      {"<svg/>", 300, 150},
      {"<svg viewBox='0 0 24 12'/>", 24, 12},
      {"<svg width='48' viewBox='0 0 24 12'/>", 48, 24},
      {"<svg width='50%' height='10' viewBox='0 0 24 12'/>", 12, 10},
  };
  // With nothing set the size is 300 × 150, and a viewBox alone gives its own size. One length
  // takes the other from the viewBox's 2:1 ratio, so 48 gives 24. A width of 50% comes out as 12,
  // half the viewBox width.
  for (const Case& c : sizes) {
    auto d = Parse(c.svg);
    ASSERT_TRUE(d.has_value());
    EXPECT_DOUBLE_EQ(d->w, c.w) << c.svg;
    EXPECT_DOUBLE_EQ(d->h, c.h) << c.svg;
  }
}

TEST(SvgCompile, ShapesAndStrokeProperties) {
  const Shape* s = shapeOf(
      "<svg viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='1.8' "
      "stroke-linecap='round' stroke-linejoin='round'><path d='M5 12h14'/></svg>");
  ASSERT_NE(s, nullptr);
  // fill none gives no paint. The stroke currentColor, inherited from the svg element, is a colour
  // paint marked current.
  EXPECT_EQ(s->fill.kind, PaintKind::kNone);
  EXPECT_EQ(s->stroke.kind, PaintKind::kColor);
  EXPECT_TRUE(s->stroke.current);
  EXPECT_DOUBLE_EQ(s->stroke_style.width, 1.8);
  EXPECT_EQ(s->stroke_style.cap, Cap::kRound);
  EXPECT_EQ(s->stroke_style.join, Join::kRound);
  // Dash lists: odd lists repeat, invalid ones mean solid.
  struct Case {
    const char* dash;
    std::vector<double> want;
  } dashes[] = {{"2 1 3", {2, 1, 3, 2, 1, 3}},
                {"2,2", {2, 2}},
                {"none", {}},
                {"2 -1", {}},
                {"0 0", {}},
                {"3 x", {}}};
  // An odd dash list is repeated to even length. Negative values, all zeros or a non-number give
  // an empty list, a solid line.
  for (const Case& c : dashes) {
    const Shape* d = shapeOf(std::string("<svg><path stroke='red' stroke-dasharray='") + c.dash +
                             "' d='M0 0h10'/></svg>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->stroke_style.dashes, c.want) << c.dash;
  }
  // Rounded rectangles: a missing ry takes rx; radii clamp to half the side.
  const Shape* r = shapeOf("<svg><rect width='10' height='4' rx='3'/></svg>");
  ASSERT_NE(r, nullptr);
  // x1 and y1 are the far edges, at the rect's width 10 and height 4.
  Box b = r->path.TightBounds();
  EXPECT_NEAR(b.x1, 10, 1e-9);
  EXPECT_NEAR(b.y1, 4, 1e-9);
  // The outline starts at (rx, 0) = (3, 0). pts[4] ends the first corner cubic at (10, ry), so 2
  // there shows ry clamped from 3 to half of 4.
  EXPECT_NEAR(r->path.pts[0].x, 3, 1e-9);  // starts after the top-left corner
  EXPECT_NEAR(r->path.pts[4].y, 2, 1e-9);  // ry clamped to 2
}

}  // namespace
}  // namespace weft::svg
