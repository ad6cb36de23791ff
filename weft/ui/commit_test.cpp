#include <gtest/gtest.h>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// A 100 px tall header and a clipping list whose second row reaches below
// its bottom edge.
struct Page {
  uint64_t header = 0, list = 0, row1 = 0, row2 = 0, button = 0, disabled = 0;
  bool disable = true;
  void view(Context& c) {
    Column(c).Children([&] {
      header = Box(c).Height(100).id();
      Element l = Column(c).Height(50).Clip();
      list = l.id();
      l.Children([&] {
        row1 = Row(c).Height(40).Children([&] { button = ButtonBase(c).Size(30, 20).id(); }).id();
        row2 = Row(c)
                   .Height(40)
                   .Disabled(disable)
                   .Children([&] { disabled = ButtonBase(c).Size(30, 20).id(); })
                   .id();
      });
    });
  }
};

TEST(CommitTest, HitChainIsTheInnermostElementAndItsAncestors) {
  Harness h;
  Page p;
  h.view = [&](Context& c) { p.view(c); };
  h.frame();
  const uint64_t column = h.stateOf(p.header)->parent;
  // The button sits at the row's start, centred vertically (row1 y = 100).
  EXPECT_EQ(h.rt->hitChain(10, 115), (std::vector<uint64_t>{p.button, p.row1, p.list, column, 1}));
  // Half a pixel of tolerance past the button's right edge.
  EXPECT_EQ(h.rt->hitChain(30.4f, 115).front(), p.button);
  EXPECT_EQ(h.rt->hitChain(31, 115).front(), p.row1);
  // The list clips its second row at y = 150, and the row's button (y 150 to
  // 170) entirely: below the list is the root.
  EXPECT_EQ(h.rt->hitChain(10, 145).front(), p.row2);
  EXPECT_EQ(h.rt->hitChain(10, 160).front(), 1u);
  EXPECT_TRUE(h.rt->hitChain(10, 5000).empty());
}

TEST(CommitTest, FocusOrderSkipsDisabledElementsAndWraps) {
  Harness h;
  Page p;
  h.view = [&](Context& c) { p.view(c); };
  h.frame();
  EXPECT_EQ(h.rt->focusOrder, (std::vector<uint64_t>{p.button}));
  p.disable = false;
  h.frame();
  EXPECT_EQ(h.rt->focusOrder, (std::vector<uint64_t>{p.button, p.disabled}));
  EXPECT_EQ(h.rt->moveFocus(true), p.button);
  EXPECT_TRUE(h.rt->focusVisible);
  EXPECT_EQ(h.rt->moveFocus(true), p.disabled);
  EXPECT_EQ(h.rt->moveFocus(true), p.button);
  EXPECT_EQ(h.rt->moveFocus(false), p.disabled);
}

TEST(CommitTest, HoverFollowsElementsThatMoveUnderAStillPointer) {
  Harness h;
  float top = 0;
  uint64_t box = 0;
  bool hovered = false;
  h.view = [&](Context& c) {
    Column(c).Children([&] {
      Box(c).Height(top);
      Element b = Box(c).Height(20);
      box = b.id();
      hovered = b.Hovered();
    });
  };
  h.frame();
  h.rt->setPointer(10, 10, true);
  h.rt->rehover();
  h.frame();
  EXPECT_TRUE(hovered);
  top = 50;  // the box moves away from the pointer
  h.frame();
  EXPECT_TRUE(h.rt->hover.empty() || h.rt->hover.front() != box);
  h.frame();
  EXPECT_FALSE(hovered);
  h.rt->setPointer(10, 60, true);
  h.rt->rehover();
  h.frame();
  EXPECT_TRUE(hovered);
}

TEST(CommitTest, DisabledElementsStayInTheHoverChain) {
  Harness h;
  Page p;
  h.view = [&](Context& c) { p.view(c); };
  h.frame();
  h.rt->setPointer(10, 145, true);
  EXPECT_TRUE(h.rt->rehover());
  EXPECT_EQ(h.rt->hover.front(), p.row2);
  EXPECT_TRUE(h.stateOf(p.row2)->props & PropDisabled);
  EXPECT_TRUE(h.stateOf(p.disabled)->props & PropDisabled);  // inside the disabled row
}

TEST(CommitTest, TooltipsShowAfterTheirDelayAboveTheirElement) {
  Harness h;
  uint64_t b = 0;
  h.view = [&](Context& c) {
    Column(c).Padding(100).AlignItems(Align::Start).Children([&] {
      ButtonBase(c).Size(40, 20).Tooltip("tip a");
      b = ButtonBase(c).Size(40, 20).Tooltip("tip b").id();
    });
  };
  h.frame();
  h.rt->setPointer(110, 110, true);
  h.rt->rehover();
  h.frame();  // the hover begins: nothing yet, a wake-up when the delay ends
  EXPECT_EQ(h.shown().find("tip a"), nullptr);
  EXPECT_EQ(h.host.afterAt, h.host.clock + 600 * Millisecond);
  h.host.clock += 600 * Millisecond;
  h.frame();
  const auto* tip = h.shown().find("tip a");
  ASSERT_NE(tip, nullptr);
  // Centred over the element, its box (5 px of padding) 6 px above it.
  EXPECT_FLOAT_EQ(tip->x + tip->w / 2, 120);
  EXPECT_FLOAT_EQ(tip->y + tip->h + 5, 100 - 6);
  // The tooltip takes no input: the pointer over it finds the page.
  EXPECT_TRUE(h.rt->hitChain(120, tip->y + 1).size() <= 2);
  // Within the warm-up the next element's tooltip shows at once.
  h.host.clock += 100 * Millisecond;
  h.rt->setPointer(110, 130, true);
  h.rt->rehover();
  h.frame();
  EXPECT_NE(h.shown().find("tip b"), nullptr);
  // Clicking the element dismisses its tooltip while it stays hovered.
  h.rt->deliverClick(b);
  h.frame();
  EXPECT_EQ(h.shown().find("tip b"), nullptr);
  h.frame();
  EXPECT_EQ(h.shown().find("tip b"), nullptr);
}

}  // namespace
}  // namespace weft::ui
