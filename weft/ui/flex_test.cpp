#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// Boxes are in the coordinates the harness reports, not relative to the parent, so the later
// containers of a case sit lower.
struct Box4 {
  const char* name;
  float x, y, w, h;
};

struct FlexCase {
  const char* name;
  // Builds the case; `n` names an element for the expectations.
  std::function<void(Context&, const std::function<Element(const char*, Element)>& n)> build;
  std::vector<Box4> want;
};

const auto svg24 = newSVG(24, 24);

std::vector<FlexCase> flexCases() {
  using C = Context;
  using N = std::function<Element(const char*, Element)>;
  std::vector<FlexCase> cases = {
      {"grow with basis 0% and gap",
       [](C& c, const N& n) {
         // The two growers share 300 minus the 10 gap, 145 each, so b starts at 145 + 10 = 155;
         // being zero-high, both centre at y 25.
         Row(c).Size(300, 50).Gap(10).Children([&] {
           n("a", Box(c).Grow(1));
           n("b", Box(c).Grow(1));
         });
       },
       {{"a", 0, 25, 145, 0}, {"b", 155, 25, 145, 0}}},
      {"relative insets move an in-flow item after placement",
       [](C& c, const N& n) {
         Row(c).Size(100, 20).Children([&] {
           // Insets go top, right, bottom, left. a moves from (0, 5) by left 3 and top 5 to (3,
           // 10); b moves from (10, 5) back by right 4 and up by bottom 2 to (6, 3).
           n("a", Box(c).Size(10, 10).Inset(5, Auto, Auto, 3));
           n("b", Box(c).Size(10, 10).Inset(Auto, 4, 2, Auto));
         });
       },
       {{"a", 3, 10, 10, 10}, {"b", 6, 3, 10, 10}}},
      {"absolute children are placed by insets in the padding box",
       [](C& c, const N& n) {
         // The padding box, inside the 2 border, spans 2..98 by 2..48. So a is at 98 - 3 - 10 = 85
         // and 48 - 4 - 10 = 34, b spans 2 + 4 to 98 - 6, and c, with no insets, sits at the
         // content corner 2 + 5 = 7.
         Box(c).Size(100, 50).Border(2, Color{}).Padding(5).Children([&] {
           n("a", Box(c).Absolute().Size(10, 10).Inset(Auto, 3, 4, Auto));
           n("b", Box(c).Absolute().Height(8).Inset(1, 6, Auto, 4));
           n("c", Box(c).Absolute().Size(7, 7));
         });
       },
       {{"a", 85, 34, 10, 10}, {"b", 6, 3, 86, 8}, {"c", 7, 7, 7, 7}}},
      {"a fractional grow takes all free space",
       [](C& c, const N& n) {
         Row(c).Size(300, 50).Children([&] { n("a", Box(c).Grow(0.5f).Height(10)); });
       },
       {{"a", 0, 20, 300, 10}}},
      {"shrinking freezes at a minimum and redistributes",
       [](C& c, const N& n) {
         // The 300 of overflow takes 100 off each item. a would fall below its 120 minimum, so it
         // freezes there and b and c share the remaining 180.
         Row(c).Size(300, 20).Children([&] {
           n("a", Box(c).Basis(200).MinWidth(120).Height(20));
           n("b", Box(c).Basis(200).Height(20));
           n("c", Box(c).Basis(200).Height(20));
         });
       },
       {{"a", 0, 0, 120, 20}, {"b", 120, 0, 90, 20}, {"c", 210, 0, 90, 20}}},
      {"a pixel width is its own minimum in a row",
       [](C& c, const N& n) {
         Row(c).Size(100, 20).Children([&] {
           // Width 80 cannot shrink below 80, so all 60 of overflow comes off flex: 80 - 60 = 20.
           n("fixed", Box(c).Width(80).Height(20));
           n("flex", Box(c).Basis(80).Height(20));
         });
       },
       {{"fixed", 0, 0, 80, 20}, {"flex", 80, 0, 20, 20}}},
      {"growing freezes at a maximum and redistributes",
       [](C& c, const N& n) {
         Row(c).Size(300, 10).Children([&] {
           n("a", Box(c).Grow(1).MaxWidth(50).Height(10));
           n("b", Box(c).Grow(1).Height(10));
         });
       },
       {{"a", 0, 0, 50, 10}, {"b", 50, 0, 250, 10}}},
      {"single-line text shrinks below its width",
       [](C& c, const N& n) {
         // The text is 90 wide unwrapped and is squeezed to 30; it sits at y (20 - 12) / 2 = 4.
         Row(c).Size(30, 20).Children([&] { n("t", Text(c, "aaaa bbbb").SingleLine()); });
       },
       {{"t", 0, 4, 30, 12}}},
      {"wrapping text stops at its longest word",
       [](C& c, const N& n) {
         // It wraps to two lines, 24 high at y 8, and keeps the 40 of its longest word,
         // overflowing the 30-wide row.
         Row(c).Size(30, 40).Children([&] { n("t", Text(c, "aaaa bbbb")); });
       },
       {{"t", 0, 8, 40, 24}}},
      {"Fill in an indefinite height is auto height",
       [](C& c, const N& n) {
         n("outer", Box(c).Width(100).Children(
                        [&] { n("inner", Box(c).Fill().Children([&] { Box(c).Size(10, 30); })); }));
       },
       {{"outer", 0, 0, 100, 30}, {"inner", 0, 0, 100, 30}}},
      {"a percentage of an indefinite size is auto while measuring",
       [](C& c, const N& n) {
         // The container's height is measured with the percentage as auto
         // (30); the child then takes 50 % of the laid-out height.
         n("box", Box(c).Width(200).Children([&] {
           n("p", Box(c).WidthPercent(50).HeightPercent(50).Children([&] { Box(c).Size(10, 30); }));
         }));
       },
       {{"box", 0, 0, 200, 30}, {"p", 0, 0, 100, 15}}},
      {"space-between with one child stays at the start",
       [](C& c, const N& n) {
         Row(c).Size(100, 10).Justify(Align::SpaceBetween).Children([&] {
           n("a", Box(c).Size(10, 10));
         });
       },
       {{"a", 0, 0, 10, 10}}},
      {"overflow is not centred on the main axis but is on the cross axis",
       [](C& c, const N& n) {
         // Shrink(0) keeps the 150. The main-axis overflow stays at x 0, not -25, but the cross
         // axis still centres it at (20 - 40) / 2 = -10.
         Row(c).Size(100, 20).Justify(Align::Center).Children([&] {
           n("a", Box(c).Width(150).Shrink(0).Height(40));
         });
       },
       {{"a", 0, -10, 150, 40}}},
      {"a text input without width is 200 wide",
       [](C& c, const N& n) {
         static std::string s;
         Column(c).Size(400, 100).AlignItems(Align::Start).Children([&] {
           n("in", TextInputBase(c, &s));
         });
       },
       {{"in", 0, 0, 200, 12}}},
      {"an icon is as tall as the font size and never stretched",
       [](C& c, const N& n) {
         Column(c).Size(100, 100).Children([&] { n("i", Icon(c, svg24.get())); });
       },
       {{"i", 0, 0, 10, 10}}},
      {"a row centres, a column stretches",
       [](C& c, const N& n) {
         // a centres at (50 - 10) / 2 = 20; the column follows the 50-high row, so b is at y 50.
         Row(c).Size(100, 50).Children([&] { n("a", Box(c).Size(10, 10)); });
         Column(c).Size(100, 50).Children([&] { n("b", Box(c).Height(10)); });
       },
       {{"a", 0, 20, 10, 10}, {"b", 0, 50, 100, 10}}},
      {"a fixed cross size is not stretched",
       [](C& c, const N& n) {
         Column(c).Size(100, 50).Children([&] { n("s", Box(c).Size(36, 20)); });
       },
       {{"s", 0, 0, 36, 20}}},
      {"baselines of texts line up in a row",
       [](C& c, const N& n) {
         // b, at twice the font size, sets the line at y 0; a moves down 10 so that the two
         // baselines meet.
         Row(c).Size(200, 50).AlignItems(Align::Baseline).Children([&] {
           n("a", Text(c, "a"));
           n("b", Text(c, "b").FontSize(20));
         });
       },
       {{"a", 0, 10, 10, 12}, {"b", 10, 0, 20, 24}}},
      {"a box's baseline is its first child's",
       [](C& c, const N& n) {
         Row(c).Size(200, 50).AlignItems(Align::Baseline).Children([&] {
           // The box is a plus 5 padding on each side, 20 x 22. Its baseline is a's, 5 + 10 below
           // its top, so the box sits at y 5 to meet b's baseline at 20.
           n("box", Box(c).Padding(5).Children([&] { n("a", Text(c, "a")); }));
           n("b", Text(c, "b").FontSize(20));
         });
       },
       {{"box", 0, 5, 20, 22}, {"a", 5, 10, 10, 12}, {"b", 20, 0, 20, 24}}},
      {"automatic margins take the free space",
       [](C& c, const N& n) {
         Row(c).Size(100, 20).Children(
             [&] { n("left", Box(c).Size(10, 10).Margin(0, 0, 0, Auto)); });
         Row(c).Size(100, 20).Children(
             [&] { n("both", Box(c).Size(10, 10).Margin(0, Auto, 0, Auto)); });
         // Automatic top and bottom margins centre it at 40 + 5 = 45 despite AlignItems Start. The
         // automatic right margin takes the free space, leaving Justify End none, so x is 0.
         Row(c).Size(100, 20).AlignItems(Align::Start).Justify(Align::End).Children([&] {
           n("cross", Box(c).Size(10, 10).Margin(Auto, Auto, Auto, 0));
         });
       },
       {{"left", 90, 5, 10, 10}, {"both", 45, 25, 10, 10}, {"cross", 0, 45, 10, 10}}},
      {"wrapping with gaps",
       [](C& c, const N& n) {
         // 40 + 5 + 40 = 85 fits in 100 but a third box does not, so c and d wrap to y 10 + 6 =
         // 16.
         Row(c).Size(100, 100).Wrap().GapXY(5, 6).Children([&] {
           n("a", Box(c).Size(40, 10));
           n("b", Box(c).Size(40, 10));
           n("c", Box(c).Size(40, 10));
           n("d", Box(c).Size(40, 10));
         });
       },
       {{"a", 0, 0, 40, 10}, {"b", 45, 0, 40, 10}, {"c", 0, 16, 40, 10}, {"d", 45, 16, 40, 10}}},
      {"right-to-left rows and columns mirror",
       [](C& c, const N& n) {
         Row(c).Size(100, 10).RightToLeft(true).Children([&] {
           // Right to left, a starts at the right edge behind its 5 margin, 100 - 5 - 10 = 85, and
           // b follows at 75.
           n("a", Box(c).Size(10, 10).Margin(0, 5, 0, 0));
           n("b", Box(c).Size(10, 10));
         });
         Column(c).Size(100, 20).RightToLeft(true).AlignItems(Align::Start).Children([&] {
           n("c", Box(c).Size(10, 10));
         });
         // Reverse alone also starts at the right, 90; combined with right to left the two cancel,
         // so rr is at 0.
         Row(c).Size(100, 10).Reverse().Children([&] { n("r", Box(c).Size(10, 10)); });
         Row(c).Size(100, 10).Reverse().RightToLeft(true).Children(
             [&] { n("rr", Box(c).Size(10, 10)); });
       },
       {{"a", 85, 0, 10, 10},
        {"b", 75, 0, 10, 10},
        {"c", 90, 10, 10, 10},
        {"r", 90, 30, 10, 10},
        {"rr", 0, 40, 10, 10}}},
      {"a growing child of a column has no automatic minimum height",
       [](C& c, const N& n) {
         // The growers share the 50 as 25 each, below their 40-high content. The next column's
         // children do not grow, so they keep 40 and overflow: c at 50, d at 90.
         Column(c).Size(100, 50).Children([&] {
           n("a", Box(c).Grow(1).Children([&] { Box(c).Size(10, 40); }));
           n("b", Box(c).Grow(1).Children([&] { Box(c).Size(10, 40); }));
         });
         Column(c).Size(100, 50).Children([&] {
           n("c", Box(c).Children([&] { Box(c).Size(10, 40); }));
           n("d", Box(c).Children([&] { Box(c).Size(10, 40); }));
         });
       },
       {{"a", 0, 0, 100, 25}, {"b", 0, 25, 100, 25}, {"c", 0, 50, 100, 40}, {"d", 0, 90, 100, 40}}},
      {"padding and border shift content and count as minimum size",
       [](C& c, const N& n) {
         // Content starts at 10 + 2 = 12 and 5 + 2 = 7 and is 76 x 26. p's 60 of padding outweighs
         // its Width 20, so a grows into 76 - 60 = 16. Both sit at y 7 + (26 - 10) / 2 = 15.
         Row(c).Size(100, 40).Padding(5, 10).Border(2, Hex("#000")).Children([&] {
           n("a", Box(c).Grow(1).Height(10));
           n("p", Box(c).Padding(0, 30).Width(20).Height(10));
         });
       },
       {{"a", 12, 15, 16, 10}, {"p", 28, 15, 60, 10}}},
  };

  struct J {
    Align a;
    float x0, x1, x2;
  };
  // Three 10-wide boxes leave 70 of 100 free. SpaceBetween puts 35 between boxes. SpaceAround
  // gives each box 70 / 3, half on each side, so the ends get 70 / 6. SpaceEvenly makes four gaps
  // of 17.5.
  const J justifies[] = {
      {Align::Start, 0, 10, 20},
      {Align::Center, 35, 45, 55},
      {Align::End, 70, 80, 90},
      {Align::SpaceBetween, 0, 45, 90},
      {Align::SpaceAround, 70.f / 6, 45, 90 - 70.f / 6},
      {Align::SpaceEvenly, 17.5f, 45, 72.5f},
  };
  for (const J& j : justifies) {
    cases.push_back({"justify",
                     [a = j.a](C& c, const N& n) {
                       Row(c).Size(100, 10).Justify(a).Children([&] {
                         n("a", Box(c).Size(10, 10));
                         n("b", Box(c).Size(10, 10));
                         n("c", Box(c).Size(10, 10));
                       });
                     },
                     {{"a", j.x0, 0, 10, 10}, {"b", j.x1, 0, 10, 10}, {"c", j.x2, 0, 10, 10}}});
  }

  struct A {
    Align a;
    bool fixedWidth;
    float x, w;
  };
  // A 20-wide box centres at 40 and ends at 80. Only the box without a width stretches to 100, and
  // Baseline in a column stays at the start.
  const A aligns[] = {
      {Align::Start, true, 0, 20},     {Align::Center, true, 40, 20},  {Align::End, true, 80, 20},
      {Align::Stretch, false, 0, 100}, {Align::Baseline, true, 0, 20},
  };
  for (const A& a : aligns) {
    cases.push_back({"align items",
                     [a](C& c, const N& n) {
                       Column(c).Size(100, 100).AlignItems(a.a).Children([&] {
                         Element e = Box(c).Height(10);
                         if (a.fixedWidth) e.Width(20);
                         n("a", e);
                       });
                     },
                     {{"a", a.x, 0, a.w, 10}}});
  }

  struct AC {
    Align a;
    float y0, y1, h;
  };
  const AC contents[] = {
      {Align::Start, 0, 16, 10},
      {Align::Center, 37, 53, 10},
      {Align::End, 74, 90, 10},
      {Align::SpaceBetween, 0, 90, 10},
      {Align::SpaceAround, 18.5f, 71.5f, 10},
      {Align::SpaceEvenly, 74.f / 3, 16 + 2 * 74.f / 3, 10},
      {Align::Stretch, 18.5f, 71.5f, 10},
  };
  for (const AC& ac : contents) {
    cases.push_back({"align content",
                     [a = ac.a](C& c, const N& n) {
                       Row(c).Size(100, 100).Wrap().GapXY(5, 6).AlignContent(a).Children([&] {
                         n("a", Box(c).Size(60, 10));
                         n("b", Box(c).Size(60, 10));
                       });
                     },
                     {{"a", 0, ac.y0, 60, ac.h}, {"b", 0, ac.y1, 60, ac.h}}});
  }
  return cases;
}

TEST(FlexTest, CasesLayOutAsExpected) {
  for (const FlexCase& fc : flexCases()) {
    Harness h;
    std::map<std::string, uint64_t> ids;
    h.view = [&](Context& c) {
      Box(c).FontSize(10).Children([&] {
        // Records the element's id under the name and hands the element back unchanged, so any
        // element expression can be wrapped.
        fc.build(c, [&](const char* name, Element e) {
          ids[name] = e.id();
          return e;
        });
      });
    };
    h.frame();
    for (const Box4& want : fc.want) {
      SCOPED_TRACE(std::string(fc.name) + ": " + want.name);
      // A failure here returns from the whole test, skipping every case after this one.
      ASSERT_TRUE(ids.count(want.name));
      const auto* got = h.byId(ids[want.name]);
      ASSERT_NE(got, nullptr);
      EXPECT_NEAR(got->x, want.x, 1e-3);
      EXPECT_NEAR(got->y, want.y, 1e-3);
      EXPECT_NEAR(got->w, want.w, 1e-3);
      EXPECT_NEAR(got->h, want.h, 1e-3);
    }
  }
}

TEST(FlexTest, IntrinsicWidthsOfBoxes) {
  Harness h;
  uint64_t row = 0, col = 0, wrapRow = 0, based = 0;
  h.view = [&](Context& c) {
    Box(c).FontSize(10).AlignItems(Align::Start).Children([&] {
      // max-content of a row: the children and the gaps.
      row = Row(c)
                .Gap(5)
                .Children([&] {
                  Text(c, "ab cd");
                  Text(c, "efg");
                })
                .id();
      // a column: the widest child.
      col = Column(c)
                .Padding(0, 3)
                .Children([&] {
                  Text(c, "abcd");
                  Box(c).Width(70);
                })
                .id();
      // a wrapping row at a narrow width: no wider than its widest word.
      Box(c).Width(40).AlignItems(Align::Start).Children([&] {
        wrapRow = Row(c)
                      .Wrap()
                      .Children([&] {
                        Text(c, "abc");
                        Text(c, "de");
                      })
                      .id();
      });
      // A pixel basis counts in the row's max-content width.
      based = Row(c).Children([&] { Box(c).Basis(33); }).id();
    });
  };
  h.frame();
  // 50 for "ab cd", the 5 gap, and 30 for "efg".
  EXPECT_EQ(h.byId(row)->w, 50 + 5 + 30);
  // The 70-wide box plus 3 padding on each side; the 40 of "abcd" is narrower.
  EXPECT_EQ(h.byId(col)->w, 76);
  // "abc" and "de" need 50, more than the 40 available, so the row wraps into two 12-high lines
  // and takes the 40.
  EXPECT_EQ(h.byId(wrapRow)->w, 40);
  EXPECT_EQ(h.byId(wrapRow)->h, 24);
  EXPECT_EQ(h.byId(based)->w, 33);
}

TEST(FlexTest, ScrollContainersLayOutTheirContentUnbounded) {
  Harness h;
  uint64_t row = 0, text = 0, col = 0, last = 0, rtlBox = 0;
  h.view = [&](Context& c) {
    Column(c).FontSize(10).AlignItems(Align::Start).Children([&] {
      // Not shrunk to its widest word: the row scrolls instead.
      row = Row(c).Size(50, 20).ScrollX().Children([&] { text = Text(c, "aaaa bbbb").id(); }).id();
      col = Column(c)
                .Size(30, 50)
                .ScrollY()
                .Children([&] {
                  for (int i = 0; i < 3; ++i) last = Box(c).Height(40).Grow(1).id();
                })
                .id();
      Row(c).Size(100, 20).RightToLeft(true).ScrollX().Children(
          [&] { rtlBox = Box(c).Size(30, 10).id(); });
    });
  };
  h.frame();
  // Unwrapped, it is nine glyphs of 10.
  EXPECT_EQ(h.byId(text)->w, 90);
  EXPECT_EQ(h.stateOf(row)->n->contentW, 90);
  // Growing children of a vertical scroller keep their heights: no free
  // space to share.
  EXPECT_EQ(h.byId(last)->h, 40);
  // The column starts below the 20-high row, and last is the third 40-high child, 80 further down.
  EXPECT_EQ(h.byId(last)->y, 20 + 80);
  EXPECT_EQ(h.stateOf(col)->n->contentH, 120);
  // Narrow right-to-left content sits at the right edge.
  EXPECT_EQ(h.byId(rtlBox)->x, 70);
  // The scroll position moves the content, kept within it.
  h.stateOf(row)->scrollX = 30;
  // 1000 is past the end, so it is clamped to the 120 of content minus the 50 view, which is 70,
  // as checked below.
  h.stateOf(col)->scrollY = 1000;
  h.frame();
  EXPECT_EQ(h.byId(text)->x, -30);
  EXPECT_EQ(h.stateOf(col)->scrollY, 70);
  EXPECT_EQ(h.byId(last)->y, 20 + 80 - 70);
}

}  // namespace
}  // namespace weft::ui
