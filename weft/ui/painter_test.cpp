// The scene the paint walk makes of small trees: which ops, in which order,
// with which geometry, clips, opacity and culling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "weft/ui/element.h"
#include "weft/ui/paint_test_util.h"
#include "weft/ui/painter.h"

namespace weft::ui {
namespace {

using testing::describe;
using testing::PaintWindow;

// Describes every op from index `from` on, in scene order.
std::vector<std::string> kinds(const scene::Scene& s, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < s.Ops.size(); ++i) out.push_back(describe(s.Ops[i]));
  return out;
}

// The ops of a window's frame after the root's own background (the first
// op, which covers the window).
std::vector<std::string> content(const scene::Scene& s) {
  // The first op must be the root's window-sized background; the ops after it are what a case
  // checks.
  EXPECT_FALSE(s.Ops.empty());
  if (s.Ops.empty()) return {};
  EXPECT_EQ(s.Ops[0].Rect, (scene::Rect{0, 0, float(s.Width), float(s.Height)}));
  return kinds(s, 1);
}

const Color kRed = RGBA(255, 0, 0, 255), kBlue = RGBA(0, 0, 255, 255);
const Color kGreen = RGBA(0, 255, 0, 255);

// One tree to paint at `scale`, and the op descriptions expected after the root's background.
struct treeCase {
  const char* name;
  float scale;
  std::function<void(Context&)> view;
  std::vector<std::string> ops;
};

TEST(PaintWalkTest, TreesBecomeOpsInPaintOrder) {
  const std::vector<treeCase> cases = {
      {"background, border and radii at scale 2",
       2,
       [](Context& c) {
         // At scale 2, the radii 1, 2, 3, 4 become 2, 4, 6, 8 and the border of 2 becomes 4.
         Box(c).Size(100, 50).Background(kRed).Border(2, kBlue).Radius(1, 2, 3, 4);
       },
       {"fill 0,0 200x100 #ff0000ff r2,4,6,8 b4 #0000ffff"}},
      {"shadows around the background, in order",
       1,
       [](Context& c) {
         // The outer shadow comes first and is offset by (2, 3) and grown by its spread of 1: 20 +
         // 2 − 1 = 21, 20 + 3 − 1 = 22, 40 + 2 = 42. The inset shadow follows the fill.
         Box(c)
             .Margin(20)
             .Size(40, 40)
             .Background(kRed)
             .Shadow(2, 3, 4, 1, kBlue)
             .InsetShadow(0, 1, 2, 0, kGreen);
       },
       {"shadow 21,22 42x42 #0000ffff blur4", "fill 20,20 40x40 #ff0000ff",
        "inset 20,20 40x40 #00ff00ff blur2"}},
      {"a clipping box pushes its padding box around its children",
       1,
       [](Context& c) {
         // The clip is the padding box, inside the border of 5. The border is deferred until after
         // the pop, so it paints over the overflowing child.
         Box(c).Size(50, 50).Border(5, kBlue).Clip().Children(
             [&] { Box(c).Size(80, 80).Background(kRed); });
       },
       {"push 5,5 40x40", "fill 5,5 80x80 #ff0000ff", "pop",
        "fill 0,0 50x50 #00000000 b5 #0000ffff"}},
      {"children outside the clip are culled",
       1,
       [](Context& c) {
         // Children stack at y 0, 40 and 80; only the first two intersect the clip's 0..50.
         Box(c).Size(50, 50).Clip().Children([&] {
           Box(c).Size(50, 40).Shrink(0).Background(kRed);
           Box(c).Size(50, 40).Shrink(0).Background(kGreen);  // at y 40: shows
           Box(c).Size(50, 40).Shrink(0).Background(kBlue);   // at y 80: culled
         });
       },
       {"push 0,0 50x50", "fill 0,0 50x40 #ff0000ff", "fill 0,40 50x40 #00ff00ff", "pop"}},
      {"a later opaque box hides what lies under it",
       1,
       [](Context& c) {
         // The blue box is opaque and covers the red one completely, so the red fill is dropped.
         Box(c).Size(100, 100).Children([&] {
           Box(c).Absolute().Inset(10, Auto, Auto, 10).Size(20, 20).Background(kRed);
           Box(c).Absolute().Inset(0, Auto, Auto, 0).Size(100, 100).Background(kBlue);
         });
       },
       {"fill 0,0 100x100 #0000ffff"}},
      {"absolutely positioned children paint after the ones in flow",
       1,
       [](Context& c) {
         // The red box is declared first but is absolutely positioned, so it paints after the blue
         // one in flow.
         Box(c).Size(100, 100).Children([&] {
           Box(c).Absolute().Inset(50, Auto, Auto, 50).Size(10, 10).Background(kRed);
           Box(c).Size(10, 10).Background(kBlue);
         });
       },
       {"fill 0,0 10x10 #0000ffff", "fill 50,50 10x10 #ff0000ff"}},
      {"a Draw callback paints between the background and the children",
       1,
       [](Context& c) {
         Box(c)
             .Size(30, 30)
             .Background(kRed)
             .Draw([](Painter& p, Rect r) {
               p.Fill(Rect{r.X + 20, r.Y + 20, 5, 5}, 0, kGreen);
             })
             .Children([&] { Box(c).Size(10, 10).Background(kBlue); });
       },
       {"fill 0,0 30x30 #ff0000ff", "fill 20,20 5x5 #00ff00ff", "fill 0,0 10x10 #0000ffff"}},
      {"an invisible element paints nothing, nor do its children",
       1,
       [](Context& c) {
         // Opacity 0 stops the walk at this element, so neither its background nor its child emits
         // anything.
         Box(c).Size(30, 30).Background(kRed).Opacity(0).Children(
             [&] { Box(c).Size(10, 10).Background(kBlue); });
       },
       {}},
  };
  // Each case gets a fresh 200 × 200 window, so no canvas or animated part carries over between
  // cases.
  for (const treeCase& tc : cases) {
    PaintWindow w(200, 200, tc.scale);
    w.view = tc.view;
    EXPECT_EQ(content(w.frame()), tc.ops) << tc.name;
  }
}

// In the outline, an "image" line is a group's canvas and each ">" marks one level of nesting
// inside a canvas.
TEST(PaintWalkTest, TranslucentElementsWithChildrenPaintAsGroups) {
  // A group's canvas holds its ops at full opacity, moved to the canvas's
  // origin; the window shows it as one image at the group's opacity.
  const std::vector<treeCase> cases = {
      {"a half-transparent box with two overlapping children",
       1,
       [](Context& c) {
         Box(c).Margin(10).Size(40, 40).Opacity(0.5f).Children([&] {
           Box(c).Size(30, 30).Background(kRed);
           Box(c).Absolute().Inset(10, Auto, Auto, 10).Size(30, 30).Background(kBlue);
         });
       },
       {"image 10,10 40x40 o0.5", "> fill 0,0 30x30 #ff0000ff", "> fill 10,10 30x30 #0000ffff"}},
      {"a childless element keeps its opacity on its ops",
       1,
       [](Context& c) { Box(c).Margin(10).Size(40, 40).Background(kRed).Opacity(0.5f); },
       {"fill 10,10 40x40 #ff0000ff o0.5"}},
      {"groups nest, and a child's own opacity stays on its ops",
       2,
       [](Context& c) {
         // At scale 2, the margin of 10 is 20 device pixels. The inner box has children, so it
         // becomes a nested canvas; the innermost box has none, so its 0.25 stays on its own fill.
         Box(c).Margin(10).Size(60, 60).Background(kGreen).Opacity(0.5f).Children([&] {
           Box(c).Size(40, 40).Background(kRed).Opacity(0.5f).Children(
               [&] { Box(c).Size(20, 20).Background(kBlue).Opacity(0.25f); });
         });
       },
       {"image 20,20 120x120 o0.5", "> fill 0,0 120x120 #00ff00ff", "> image 0,0 80x80 o0.5",
        "> > fill 0,0 80x80 #ff0000ff", "> > fill 0,0 40x40 #0000ffff o0.25"}},
      {"an opaque element with children needs no canvas",
       1,
       [](Context& c) {
         Box(c).Size(40, 40).Background(kRed).Children(
             [&] { Box(c).Size(20, 20).Background(kBlue); });
       },
       {"fill 0,0 40x40 #ff0000ff", "fill 0,0 20x20 #0000ffff"}},
      {"a disabled element with children is a group at half",
       1,
       [](Context& c) {
         // Disabled dimming behaves like opacity 0.5, so the element with children becomes a
         // group.
         Box(c).Margin(10).Size(40, 40).Background(kRed).Disabled(true).Children(
             [&] { Box(c).Size(20, 20).Background(kBlue); });
       },
       {"image 10,10 40x40 o0.5", "> fill 0,0 40x40 #ff0000ff", "> fill 0,0 20x20 #0000ffff"}},
      {"the canvas covers shadows and overflowing children, inside the clip",
       1,
       [](Context& c) {
         // The canvas reaches 7 beyond the box on the top, left and bottom to hold the blurred
         // shadow. To the right it stops at the window's edge, 200 − 13 = 187 wide, though the
         // child is 300 wide.
         Box(c).Margin(20).Size(40, 40).Opacity(0.5f).Shadow(0, 0, 4, 0, kBlue).Children([&] {
           Box(c).Size(300, 10).Shrink(0).Background(kRed);
         });
       },
       {"image 13,13 187x54 o0.5", "> shadow 7,7 40x40 #0000ffff blur4",
        "> fill 7,7 300x10 #ff0000ff"}},
      {"an opaque child of a group hides nothing below the group",
       1,
       [](Context& c) {
         // The blue box is opaque but sits inside a translucent group, so the red box below stays.
         Box(c).Size(100, 100).Children([&] {
           Box(c).Absolute().Inset(10, Auto, Auto, 10).Size(20, 20).Background(kRed);
           Box(c).Absolute().Inset(0, Auto, Auto, 0).Size(100, 100).Opacity(0.5f).Children([&] {
             Box(c).Size(100, 100).Background(kBlue);
           });
         });
       },
       {"fill 10,10 20x20 #ff0000ff", "image 0,0 100x100 o0.5", "> fill 0,0 100x100 #0000ffff"}},
      {"a hole inside a group punches its canvas only",
       1,
       [](Context& c) {
         // The canvas is 40 × 50 because the second child overflows below the 40 × 40 group. The
         // hole is recorded inside the canvas, not in the window's scene.
         Box(c).Size(100, 100).Background(kRed).Children([&] {
           Box(c).Size(40, 40).Opacity(0.5f).Children([&] {
             Box(c).Size(40, 40).Draw([](Painter& p, Rect r) { p.Hole(r, 0); });
             Box(c).Size(10, 10).Background(kBlue);
           });
         });
       },
       {"fill 0,0 100x100 #ff0000ff", "image 0,0 40x50 o0.5", "> hole 0,0 40x40",
        "> fill 0,40 10x10 #0000ffff"}},
  };
  for (const treeCase& tc : cases) {
    PaintWindow w(200, 200, tc.scale);
    w.view = tc.view;
    const scene::Scene& s = w.frame();
    EXPECT_EQ(testing::outline(s, 1), tc.ops) << tc.name;
  }
  // A theme that turns dimming off.
  PaintWindow w;
  // A copy of the light theme with dimming off, so a disabled element paints at full opacity.
  auto theme = std::make_shared<Theme>(*LightTheme());
  theme->DisableAutoDimming = true;
  w.view = [&](Context& c) {
    c.SetTheme(theme);
    Box(c).Size(40, 40).Background(kRed).Disabled(true);
  };
  const scene::Scene& s = w.frame();
  ASSERT_EQ(s.Ops.size(), 2u);
  // emit writes no opacity at 1, so the op's Opacity stays at its default of 0.
  EXPECT_EQ(s.Ops[1].Opacity, 0);  // untouched: fully opaque
}

// Changing a group's opacity keeps the same canvas image and id and changes only the opacity of
// the op that shows it.
TEST(PaintWalkTest, AGroupKeepsItsCanvasWhileItIsOne) {
  PaintWindow w;
  float opacity = 0.5f;
  w.view = [&](Context& c) {
    Box(c).Size(40, 40).Opacity(opacity).Children([&] { Box(c).Size(20, 20).Background(kRed); });
  };
  // Op 0 is the window background; op 1 shows the group's canvas.
  std::shared_ptr<scene::Image> first = w.frame().Ops.at(1).Image;
  ASSERT_TRUE(first != nullptr && first->Scene != nullptr);
  const uint64_t id = first->id;
  opacity = 0.25f;
  const scene::Scene& s = w.frame();
  ASSERT_EQ(s.Ops.size(), 2u);
  EXPECT_EQ(s.Ops[1].Image, first);
  EXPECT_EQ(s.Ops[1].Image->id, id);
  EXPECT_FLOAT_EQ(s.Ops[1].Opacity, 0.25f);
  // Opaque again: no canvas, and the old one is let go.
  const std::weak_ptr<scene::Image> old = first;
  first.reset();
  opacity = 1;
  EXPECT_EQ(testing::outline(w.frame(), 1), std::vector<std::string>{"fill 0,0 20x20 #ff0000ff"});
  EXPECT_TRUE(old.expired());
}

TEST(PaintWalkTest, ABlurredElementIsACanvasShownBlurred) {
  PaintWindow w(200, 200, 2);
  bool shown = false;
  ElementTransition t;
  t.Duration = 1000 * Millisecond;
  t.Enter = Motion{.Opacity = 1, .Blur = 3};
  w.view = [&](Context& c) {
    Box(c).Size(100, 100).Children([&] {
      // The first frame has no element, so the second frame shows it entering with its transition.
      if (!shown) return;
      c.Key("blurred");
      Box(c).Margin(10).Size(20, 20).Background(kRed).Transition(t);
    });
  };
  w.frame();
  shown = true;
  // Entering at a blur of 3 logical pixels: 6 device pixels, and the canvas
  // grows by 3 × 6 around what it draws so that the blur has room.
  EXPECT_EQ(testing::outline(w.frame(), 1),
            (std::vector<std::string>{"image 2,2 76x76 blur6", "> fill 18,18 40x40 #ff0000ff"}));
}

// An animated callback inside a group makes repaint-only frames repaint the whole tree into the
// canvas, still without rebuilding.
TEST(PaintWalkTest, AnimatedCallbacksInsideAGroupRepaintTheTree) {
  PaintWindow w;
  int builds = 0, draws = 0;
  w.view = [&](Context& c) {
    ++builds;
    Box(c).Size(100, 100).Opacity(0.5f).Children([&] {
      Box(c).Size(20, 20).Draw([&](Painter& p, Rect r) {
        ++draws;
        // The red channel holds the draw count, so each frame's op shows which draw made it.
        p.Fill(r, 0, RGBA(uint8_t(draws), 0, 0, 255));
        // Frames are asked for only on the first two draws, so the third draw ends the animation.
        if (draws < 3) p.AnimationFrameRate(60);
      });
      Box(c).Size(20, 20).Background(kGreen);
    });
  };
  w.frame();
  for (int i = 2; i <= 3; ++i) {
    w.host.clock += 16 * Millisecond;
    const scene::Scene& s = w.frame();
    EXPECT_TRUE(w.host.presents.back().repaintOnly);
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(s.Ops.size(), 2u);
    ASSERT_TRUE(s.Ops[1].Image && s.Ops[1].Image->Scene);
    const scene::Scene& canvas = *s.Ops[1].Image->Scene;
    ASSERT_EQ(canvas.Ops.size(), 2u);
    EXPECT_EQ(canvas.Ops[0].Color.R, i);
    EXPECT_EQ(describe(canvas.Ops[1]), "fill 0,20 20x20 #00ff00ff");
  }
  EXPECT_FALSE(w.host.frameRequested);
}

// Text outside any group keeps sub-pixel coverage, while text in a group's canvas, including a
// text input's, gets grey-scale coverage.
TEST(PaintWalkTest, TextInsideAGroupHasGreyScaleCoverage) {
  // Sub-pixel coverage needs the background it is drawn on; a canvas is
  // transparent.
  PaintWindow w;
  w.system.SetFontRendering(text::FontRendering{"subpixel", "rgb", ""});
  std::string typed = "typed";
  w.view = [&](Context& c) {
    Column(c).Children([&] {
      Text(c, "plain").TextColor(kBlue);
      Box(c).Opacity(0.5f).Children([&] {
        Text(c, "grouped").TextColor(kBlue);
        TextInputBase(c, &typed).Size(80, 20).TextColor(kBlue);
        Box(c).Size(10, 10).Background(kRed);
      });
    });
  };
  const scene::Scene& s = w.frame();
  auto subpixel = [](const scene::Scene& sc) {
    std::vector<bool> out;
    for (const scene::Op& op : sc.Ops) {
      if (op.Kind != scene::kGlyphs) continue;
      for (uint32_t i = op.Start; i < op.End; ++i) out.push_back(sc.Glyphs[i].Subpixel);
    }
    return out;
  };
  // The ops are the window background, the glyphs of "plain", and the group's image.
  ASSERT_EQ(s.Ops.size(), 3u);
  ASSERT_TRUE(s.Ops[2].Image && s.Ops[2].Image->Scene);
  const std::vector<bool> outside = subpixel(s), inside = subpixel(*s.Ops[2].Image->Scene);
  ASSERT_FALSE(outside.empty());
  ASSERT_FALSE(inside.empty());
  EXPECT_EQ(outside, std::vector<bool>(outside.size(), true));
  EXPECT_EQ(inside, std::vector<bool>(inside.size(), false));
}

TEST(PainterTest, RectanglesSnapToDevicePixels) {
  struct snapCase {
    float scale;
    Rect box;
    scene::Rect want;
  };
  // The second case rounds 0.45 to 0 and 1.95 to 2; the third rounds −0.5 to −1 and 0.5 to 1.
  const std::vector<snapCase> cases = {
      {2, {0.5f, 0.5f, 10, 10}, {1, 1, 20, 20}},
      {1.5f, {0.3f, 0, 1, 1}, {0, 0, 2, 2}},    // round(0.45) = 0, round(1.95) = 2
      {1, {-0.5f, 2.5f, 1, 1}, {-1, 3, 2, 1}},  // halves round away from zero
  };
  for (const snapCase& tc : cases) {
    Painter p(nullptr, nullptr);
    scene::Scene s;
    p.begin(&s, 100, 100, tc.scale);
    p.Fill(tc.box, 0, kRed);
    ASSERT_EQ(s.Ops.size(), 1u);
    EXPECT_EQ(s.Ops[0].Rect, tc.want) << tc.scale << " " << tc.box.X;
  }
}

// Without a runtime or a text system, gradients are still computed and placed.
TEST(PainterTest, GradientGeometry) {
  Painter p(nullptr, nullptr);
  scene::Scene s;
  p.begin(&s, 400, 400, 1);
  LinearGradient across;
  across.From = kRed;
  across.To = kBlue;
  across.Angle = 90;
  p.FillGradient(Rect{0, 0, 200, 100}, 0, across);
  RadialGradient round;
  round.Stops = {{kRed, 0}, {kBlue, 1}};
  p.FillRadialGradient(Rect{0, 0, 100, 100}, 0, round);
  LinearGradient backwards;
  backwards.Stops = {{kRed, 0.6f}, {kBlue, 0.4f}};
  p.FillGradient(Rect{0, 0, 100, 100}, 0, backwards);
  ASSERT_EQ(s.Ops.size(), 3u);
  // Angle 90 on 200 × 100: horizontal, from x 0 to x 200 (half-length 100).
  EXPECT_EQ(s.Ops[0].Paint, scene::kLinear);
  const auto& g = s.Ops[0].Gradient;
  EXPECT_NEAR(g[0], 0, 1e-4);
  EXPECT_NEAR(g[1], 50, 1e-4);
  EXPECT_NEAR(g[2], 200, 1e-4);
  EXPECT_NEAR(g[3], 50, 1e-4);
  // Zero centre and radius: the middle, out to the farthest corner.
  EXPECT_EQ(s.Ops[1].Paint, scene::kRadial);
  EXPECT_FLOAT_EQ(s.Ops[1].Gradient[0], 50);
  EXPECT_FLOAT_EQ(s.Ops[1].Gradient[1], 50);
  EXPECT_NEAR(s.Ops[1].Gradient[2], 70.71f, 0.01f);
  // Stops never move backwards.
  EXPECT_EQ(s.Ops[2].Paint, scene::kLinearStops);
  ASSERT_EQ(s.Ops[2].Stops[1] - s.Ops[2].Stops[0], 2u);
  EXPECT_FLOAT_EQ(s.Stops[s.Ops[2].Stops[0]].At, 0.6f);
  EXPECT_FLOAT_EQ(s.Stops[s.Ops[2].Stops[0] + 1].At, 0.6f);
}

TEST(PainterTest, ClipsNestAndHolesPunch) {
  Painter p(nullptr, nullptr);
  scene::Scene s;
  p.begin(&s, 100, 100, 1);
  bool ran = false;
  // The inner clip lies outside the outer one. Its callback is skipped, but its push and pop are
  // still emitted, and the fill after it stays inside the outer clip.
  p.Clip(Rect{10, 10, 50, 50}, 4, [&] {
    p.Clip(Rect{100, 100, 10, 10}, 0, [&] { ran = true; });  // empty: its content is skipped
    p.Fill(Rect{0, 0, 100, 100}, 0, kRed);
  });
  p.Hole(Rect{20, 20, 10, 10}, 2);
  EXPECT_FALSE(ran);
  EXPECT_EQ(kinds(s),
            (std::vector<std::string>{"push 10,10 50x50", "push 100,100 10x10", "pop",
                                      "fill 0,0 100x100 #ff0000ff", "pop", "hole 20,20 10x10"}));
  EXPECT_EQ(s.Ops[0].Radii[0], 4);
}

TEST(PaintWalkTest, TextIsPlacedAtTheContentBox) {
  PaintWindow w(200, 100, 2);
  w.view = [](Context& c) {
    Box(c).Padding(3).Children([&] { Text(c, "ab").FontSize(10).TextColor(kBlue); });
  };
  const scene::Scene& s = w.frame();
  ASSERT_EQ(s.Ops.size(), 2u);
  const scene::Op& op = s.Ops[1];
  EXPECT_EQ(op.Kind, scene::kGlyphs);
  ASSERT_EQ(op.End - op.Start, 2u);
  // Stub glyphs are boxes half the size wide; the first starts at the
  // padding (3 × 2 device pixels).
  EXPECT_NEAR(s.Glyphs[op.Start].X, 6, 1);
  EXPECT_EQ(s.Glyphs[op.Start].Color, (scene::Color{0, 0, 255, 255}));
  EXPECT_EQ(s.MaskAtlas, w.system.MaskAtlas());
}

TEST(PaintWalkTest, FocusRingAroundTheFocusedElement) {
  PaintWindow w;
  uint64_t id = 0;
  w.view = [&](Context& c) {
    Box(c).Padding(10).Children([&] { id = ButtonBase(c).Size(20, 10).Radius(3).id(); });
  };
  w.frame();
  // Moving focus forward lands on the only focusable element, the button.
  w.rt->moveFocus(true);
  ASSERT_EQ(w.rt->focused, id);
  const scene::Scene& s = w.frame();
  ASSERT_FALSE(s.Ops.empty());
  // Width 2 (the default), grown by offset + width.
  const std::shared_ptr<Theme> light = LightTheme();
  const Theme& t = *light;
  // The ring is the last op, grown on each side by the offset plus the width. Its corner radius is
  // the button's radius plus the same amount.
  const float grow = t.FocusRingOffset + (t.FocusRingWidth > 0 ? t.FocusRingWidth : 2);
  const scene::Op& ring = s.Ops.back();
  EXPECT_FLOAT_EQ(ring.Rect.X, 10 - grow);
  EXPECT_FLOAT_EQ(ring.Rect.W, 20 + 2 * grow);
  EXPECT_FLOAT_EQ(ring.Radii[0], 3 + grow);
  EXPECT_EQ(ring.BorderColor, sceneColor(t.Focus));
}

TEST(PaintWalkTest, TransformsComposeAboutTheCentre) {
  PaintWindow w;
  w.view = [](Context& c) {
    Box(c).Size(100, 100).Children([&] {
      Box(c).Size(40, 20).Background(kRed).Scale(2, 2).Children(
          [&] { Box(c).Size(10, 10).Background(kBlue).Rotate(90); });
    });
  };
  const scene::Scene& s = w.frame();
  ASSERT_EQ(s.Ops.size(), 3u);
  // Scaled by 2 about (20, 10): the box covers -20..60 × -10..30.
  const scene::Rect b = s.Ops[1].Transform.Bounds(s.Ops[1].Rect);
  EXPECT_FLOAT_EQ(b.X, -20);
  EXPECT_FLOAT_EQ(b.W, 80);
  // The child turns about its own centre (5, 5), then scales with its parent.
  const scene::Point p = s.Ops[2].Transform.Apply(10, 0);  // its top-right corner
  EXPECT_NEAR(p.X, 2 * (10 - 20) + 20, 1e-4);              // to (10, 10), then scaled
  EXPECT_NEAR(p.Y, 2 * (10 - 10) + 10, 1e-4);
}

TEST(PaintWalkTest, LiftedElementIsPaintedLastOutsideItsAncestorsClips) {
  PaintWindow w;
  bool moved = false;
  ElementTransition t;
  t.Duration = 100 * Millisecond;
  t.Match = "hero";
  t.Fly = true;
  w.view = [&](Context& c) {
    Column(c).Children([&] {
      Box(c).Size(200, 100).Children([&] {
        if (!moved) Box(c).Size(20, 20).Background(kRed).Transition(t);
      });
      Box(c).Size(200, 100).Clip().Children([&] {
        if (moved) Box(c).Size(100, 60).Background(kBlue).Transition(t);
      });
      Box(c).Absolute().Inset(0, Auto, Auto, 0).Size(200, 50).Background(kGreen);
    });
  };
  w.frame();
  moved = true;
  w.host.clock += 16 * Millisecond;
  // 16 ms into the 100 ms flight, the blue element is lifted. Its clip pair is empty, and it
  // paints last, after the green cover, still at the red tile's box.
  const scene::Scene& s = w.frame();
  // It starts where the red tile was, above the green cover and outside the
  // clip of its frame (which would otherwise cull it).
  EXPECT_EQ(content(s),
            (std::vector<std::string>{"push 0,100 200x100", "pop", "fill 0,0 200x50 #00ff00ff",
                                      "fill 0,0 20x20 #ff0000ff"}));
  // Once the flight is over, the element paints in place inside its clip, and the later green
  // cover paints over it.
  w.host.clock += 200 * Millisecond;
  EXPECT_EQ(content(w.frame()),
            (std::vector<std::string>{"push 0,100 200x100", "fill 0,100 100x60 #0000ffff", "pop",
                                      "fill 0,0 200x50 #00ff00ff"}));
}

// The lifted element carries the translucent group's opacity onto its own op in the window's
// scene.
TEST(PaintWalkTest, LiftedElementLeavesItsGroupWithItsOpacity) {
  PaintWindow w;
  bool moved = false;
  ElementTransition t;
  t.Duration = 100 * Millisecond;
  t.Match = "hero";
  t.Fly = true;
  w.view = [&](Context& c) {
    Column(c).Children([&] {
      Box(c).Size(200, 100).Children([&] {
        if (!moved) Box(c).Size(20, 20).Background(kRed).Transition(t);
      });
      Box(c).Size(200, 100).Opacity(0.5f).Children([&] {
        if (moved) Box(c).Size(100, 60).Background(kBlue).Transition(t);
      });
    });
  };
  w.frame();
  moved = true;
  w.host.clock += 16 * Millisecond;
  // In flight it is painted above everything, in the window's scene, at
  // the opacity of the group it belongs to; the group shows nothing else.
  EXPECT_EQ(testing::outline(w.frame(), 1),
            std::vector<std::string>{"fill 0,0 20x20 #ff0000ff o0.5"});
}

TEST(PaintWalkTest, AnimatedCallbacksRepaintAlone) {
  PaintWindow w;
  int builds = 0, draws = 0;
  w.view = [&](Context& c) {
    ++builds;
    Box(c).Size(100, 100).Background(kBlue).Children([&] {
      Box(c).Size(20, 20).Draw([&](Painter& p, Rect r) {
        ++draws;
        p.Fill(r, 0, RGBA(uint8_t(draws), 0, 0, 255));
        if (draws < 3) p.AnimationFrameRate(60);
      });
      Box(c).Size(20, 20).Background(kGreen);
    });
  };
  w.frame();
  EXPECT_EQ(builds, 1);
  // Repaint-only frames follow while the callback asks for them; only the
  // callback's op changes.
  for (int i = 2; i <= 3; ++i) {
    w.host.clock += 16 * Millisecond;
    const scene::Scene& s = w.frame();
    EXPECT_TRUE(w.host.presents.back().repaintOnly);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(draws, i);
    // The ops are the window, the blue background, the callback's fill and the green box; only the
    // callback's op is redone.
    ASSERT_EQ(s.Ops.size(), 4u);
    EXPECT_EQ(s.Ops[2].Color.R, i);
    EXPECT_EQ(describe(s.Ops[3]), "fill 0,20 20x20 #00ff00ff");
  }
  // It stopped asking: no further frame is wanted.
  EXPECT_FALSE(w.host.frameRequested);
}

TEST(PaintWalkTest, ImagesFitTheirBoxAndUseHalfSizeCopiesWhenSmall) {
  std::vector<uint8_t> rgba(64 * 32 * 4, 255);
  const std::shared_ptr<Bitmap> bm = NewBitmap(64, 32, rgba.data());
  struct fitCase {
    Fit fit;
    float w, h;
    scene::Rect rect, src;
    int imageW;  // the level drawn
  };
  // Contain fits 64 × 32 to 40 × 20, centred at y 10. Cover scales by 40/32, so the source is a
  // centred 32 × 32 crop starting at x 16. Fill stretches the whole source.
  const std::vector<fitCase> cases = {
      {Fit::Contain, 40, 40, {0, 10, 40, 20}, {0, 0, 64, 32}, 64},
      {Fit::Cover, 40, 40, {0, 0, 40, 40}, {16, 0, 32, 32}, 64},
      {Fit::Fill, 40, 40, {0, 0, 40, 40}, {0, 0, 64, 32}, 64},
      // 64 source pixels on 8 device pixels: level 3 (8 × 4).
      {Fit::Contain, 8, 8, {0, 2, 8, 4}, {0, 0, 8, 4}, 8},
  };
  for (const fitCase& tc : cases) {
    PaintWindow w;
    w.view = [&](Context& c) {
      Box(c).AlignItems(Align::Start).Children([&] {
        Image(c, bm.get()).Size(tc.w, tc.h).Fit(tc.fit);
      });
    };
    const scene::Scene& s = w.frame();
    ASSERT_EQ(s.Ops.size(), 2u) << int(tc.fit);
    const scene::Op& op = s.Ops[1];
    EXPECT_EQ(op.Kind, scene::kImage);
    EXPECT_EQ(op.Rect, tc.rect) << int(tc.fit) << " " << tc.w;
    EXPECT_EQ(op.Src, tc.src) << int(tc.fit) << " " << tc.w;
    ASSERT_TRUE(op.Image);
    EXPECT_EQ(op.Image->W, tc.imageW);
  }
}

TEST(PaintWalkTest, IconsAreDrawnInTheTextColour) {
  const std::shared_ptr<SVG> dot =
      MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                   R"(<rect width="10" height="10" fill="currentColor"/></svg>)");
  // A transparent text colour makes the icon emit nothing.
  for (Color c : {kRed, Transparent}) {
    PaintWindow w(100, 100, 2);
    w.view = [&](Context& ctx) {
      Box(ctx).AlignItems(Align::Start).Children([&] {
        Icon(ctx, dot.get()).Size(10, 10).TextColor(c);
      });
    };
    const scene::Scene& s = w.frame();
    if (c.A == 0) {
      EXPECT_EQ(s.Ops.size(), 1u);  // nothing but the window's background
      continue;
    }
    ASSERT_EQ(s.Ops.size(), 2u);
    const scene::Op& op = s.Ops[1];
    EXPECT_EQ(op.Kind, scene::kImage);
    EXPECT_EQ(op.Rect, (scene::Rect{0, 0, 20, 20}));  // drawn at device scale
    ASSERT_TRUE(op.Image);
    ASSERT_EQ(op.Image->W, 20);
    // The pixel at (10, 10) of the 20 × 20 image, 4 bytes each, takes the red text colour.
    const uint8_t* mid = &op.Image->Pix[(10 * 20 + 10) * 4];
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[1], 0);
    EXPECT_EQ(mid[3], 255);
  }
}

TEST(PaintWalkTest, ScrollingElementsShowAThumb) {
  PaintWindow w;
  w.view = [](Context& c) {
    Box(c).Size(50, 100).ScrollY().Children([&] { Box(c).Size(50, 400).Shrink(0); });
  };
  const scene::Scene& s = w.frame();
  ASSERT_EQ(s.Ops.size(), 4u);  // the window, the clip pair and the thumb
  const scene::Op& thumb = s.Ops.back();
  EXPECT_EQ(thumb.Kind, scene::kFill);
  // 100 of 400 content pixels show, so the thumb is a quarter of the 100 high track: 25.
  EXPECT_FLOAT_EQ(thumb.Rect.H, 25);  // a quarter of the content shows
  EXPECT_FLOAT_EQ(thumb.Rect.Y, 0);
}

}  // namespace
}  // namespace weft::ui
