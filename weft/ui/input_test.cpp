#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "weft/internal/platform/keys.h"
#include "weft/testing/surface_events.h"
#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using platform::SurfaceEvent;
using Kind = platform::SurfaceEventKind;
using testing::Harness;

// Drives a harness's runtime with surface events as the window would.
struct Input {
  Harness& h;
  bool send(Kind k, double x = 0, double y = 0, int button = 0, int clicks = 1, uint8_t mods = 0) {
    SurfaceEvent ev = weft::testing::pointerEvent(k, x, y, button, clicks, mods);
    return h.rt->event(ev);
  }
  bool key(Kind k, uint16_t key, uint8_t mods = 0) {
    SurfaceEvent ev = weft::testing::keyEvent(k, key, mods);
    return h.rt->event(ev);
  }
  void move(double x, double y) { send(Kind::kPointerMove, x, y); }
  void click(double x, double y, int button = 0, int clicks = 1) {
    move(x, y);
    send(Kind::kPointerDown, x, y, button, clicks);
    send(Kind::kPointerUp, x, y, button, clicks);
  }
  void press(uint16_t k, uint8_t mods = 0) {
    key(Kind::kKeyDown, k, mods);
    key(Kind::kKeyUp, k, mods);
  }
};

// A row of three buttons (40 × 20 at x = 0, 50, 100) in a container that
// may be disabled, each counting the clicks the view saw.
struct Buttons {
  uint64_t id[3]{};
  int clicks[3]{}, doubles[3]{}, rights[3]{};
  bool pressed[3]{};
  bool disabled = false;
  void view(Context& c) {
    Row(c).Gap(10).AlignItems(Align::Start).Disabled(disabled).Children([&] {
      for (int i = 0; i < 3; ++i) {
        Element b = ButtonBase(c).Size(40, 20);
        id[i] = b.id();
        if (b.Clicked()) ++clicks[i];
        if (b.DoubleClicked()) ++doubles[i];
        if (b.RightClicked()) ++rights[i];
        pressed[i] = b.Pressed();
      }
    });
  }
};

struct InputTest : ::testing::Test {
  Harness h;
  Input in{h};
  Buttons b;
  void SetUp() override {
    h.view = [this](Context& c) { b.view(c); };
    h.frame();
  }
};

TEST_F(InputTest, ClickRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> moves;  // while pressed on button 0
    double releaseX;
    int clicks;
  } cases[] = {
      {"release inside", {}, 10, 1},
      {"release outside", {{45, 10}}, 45, 0},
      {"out and back in", {{70, 10}, {20, 10}}, 20, 1},
  };
  for (const Case& c : cases) {
    b.clicks[0] = 0;
    in.send(Kind::kPointerDown, 10, 10);
    h.frame();
    for (auto [x, y] : c.moves) in.move(x, y);
    in.send(Kind::kPointerUp, c.releaseX, 10);
    h.frame();
    EXPECT_EQ(b.clicks[0], c.clicks) << c.what;
    EXPECT_EQ(b.clicks[1], 0) << c.what;
  }
}

TEST_F(InputTest, PressedFollowsThePointerAndHoverStaysFrozen) {
  in.move(10, 10);
  in.send(Kind::kPointerDown, 10, 10);
  h.frame();
  EXPECT_TRUE(b.pressed[0]);
  in.move(60, 10);  // over button 1, still pressing button 0
  h.frame();
  EXPECT_FALSE(b.pressed[0]);
  EXPECT_EQ(h.rt->hover.front(), b.id[0]);
  in.send(Kind::kPointerUp, 60, 10);
  EXPECT_EQ(h.rt->hover.front(), b.id[1]);  // unfrozen at the release
  h.frame();
  EXPECT_EQ(b.clicks[0] + b.clicks[1], 0);
}

TEST_F(InputTest, DoubleAndRightClicksAndRelativeCounts) {
  in.click(10, 10, 0, 1);
  h.frame();
  in.click(10, 10, 0, 2);
  h.frame();
  EXPECT_EQ(b.clicks[0], 2);
  EXPECT_EQ(b.doubles[0], 1);
  // The platform's count 2 on another element than the last press is a
  // first click there.
  in.click(60, 10, 0, 2);
  h.frame();
  EXPECT_EQ(b.doubles[1], 0);
  EXPECT_EQ(b.clicks[1], 1);
  // The right button: a right click, no click; its release is unhandled.
  in.move(110, 10);
  EXPECT_TRUE(in.send(Kind::kPointerDown, 110, 10, 1));
  EXPECT_FALSE(in.send(Kind::kPointerUp, 110, 10, 1));
  h.frame();
  EXPECT_EQ(b.rights[2], 1);
  EXPECT_EQ(b.clicks[2], 0);
}

TEST_F(InputTest, DisabledElementsGetNoClicksButStayHovered) {
  b.disabled = true;
  h.frame();
  in.click(10, 10);
  h.frame();
  EXPECT_EQ(b.clicks[0], 0);
  EXPECT_EQ(h.rt->hover.front(), b.id[0]);
  EXPECT_EQ(h.rt->focused, 0u);  // disabled elements take no focus
}

TEST_F(InputTest, PressMovedIntoAChildClicksThePressedParent) {
  uint64_t outer = 0, inner = 0;
  int outerClicks = 0, innerClicks = 0;
  h.view = [&](Context& c) {
    Element o = ButtonBase(c).Size(100, 40);
    outer = o.id();
    if (o.Clicked()) ++outerClicks;
    o.Children([&] {
      Element i = ButtonBase(c).Size(20, 20);
      inner = i.id();
      if (i.Clicked()) ++innerClicks;
    });
  };
  h.frame();
  in.move(5, 5);
  in.send(Kind::kPointerDown, 5, 5);
  in.move(50, 20);  // the child
  in.send(Kind::kPointerUp, 50, 20);
  h.frame();
  EXPECT_EQ(outerClicks, 1);
  EXPECT_EQ(innerClicks, 0);
  EXPECT_NE(inner, 0u);
}

TEST_F(InputTest, AReleaseOfAMovedElementIsDeliveredAfterItsReleasedLookWasBuilt) {
  bool clicked = false;
  std::vector<std::pair<bool, bool>> seen;  // (pressed, clicked) per pass
  h.view = [&](Context& c) {
    Element box = Box(c).Size(10, 10);
    Element b = ButtonBase(c).Size(40, 20);
    const bool p = b.Pressed();
    // The pressed look nudges the button down by a pixel.
    box.Height(p ? 11 : 10);
    clicked = b.Clicked();
    seen.emplace_back(p, clicked);
  };
  h.frame();
  in.click(10, 15);  // pressed and released between frames: no movement
  seen.clear();
  h.frame();
  EXPECT_TRUE(seen.front().second);
  // Pressed, a frame moves it, then released: the click waits one pass.
  in.move(10, 15);
  in.send(Kind::kPointerDown, 10, 15);
  h.frame();
  in.send(Kind::kPointerUp, 10, 15);
  seen.clear();
  h.frame();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(false, false));
  EXPECT_TRUE(seen[1].second);
  int total = 0;
  for (auto [p, c] : seen) total += c ? 1 : 0;
  EXPECT_EQ(total, 1);
}

TEST_F(InputTest, ReleasesWithoutPressesAndCancelsDoNothing) {
  EXPECT_FALSE(in.send(Kind::kPointerUp, 10, 10));
  in.send(Kind::kPointerDown, 10, 10);
  in.send(Kind::kPointerCancel);
  EXPECT_FALSE(in.send(Kind::kPointerUp, 10, 10));
  h.frame();
  EXPECT_EQ(b.clicks[0], 0);
  // Losing window focus cancels a press the same way.
  in.send(Kind::kPointerDown, 10, 10);
  in.send(Kind::kBlur);
  in.send(Kind::kPointerUp, 10, 10);
  h.frame();
  EXPECT_EQ(b.clicks[0], 0);
}

TEST_F(InputTest, BadCoordinatesAndClosedRuntimesAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(in.send(Kind::kPointerDown, nan, 10));
  EXPECT_FALSE(in.send(Kind::kPointerMove, 10, inf));
  EXPECT_TRUE(in.send(Kind::kPointerMove, -1e30, 1e30));
  EXPECT_TRUE(h.rt->hover.empty());
  EXPECT_FALSE(in.send(Kind::kPointerDown, 1e9, -1e9));  // nothing there
  in.send(Kind::kPointerUp, 1e9, -1e9);
  h.frame();
  EXPECT_EQ(b.clicks[0] + b.clicks[1] + b.clicks[2], 0);
  h.rt->close();
  EXPECT_FALSE(in.send(Kind::kPointerDown, 10, 10));
  EXPECT_FALSE(in.key(Kind::kKeyDown, platform::kKeyTab));
}

TEST_F(InputTest, TabEnterAndSpace) {
  EXPECT_TRUE(in.key(Kind::kKeyDown, platform::kKeyTab));
  EXPECT_EQ(h.rt->focused, b.id[0]);
  EXPECT_TRUE(h.rt->focusVisible);
  in.key(Kind::kKeyDown, platform::kKeyTab, platform::kModShift);
  EXPECT_EQ(h.rt->focused, b.id[2]);                                 // wraps backwards
  in.key(Kind::kKeyDown, platform::kKeyTab, platform::kModControl);  // not traversal
  EXPECT_EQ(h.rt->focused, b.id[2]);
  in.press(platform::kKeyEnter);
  h.frame();
  EXPECT_EQ(b.clicks[2], 1);
  // Space: pressed while held, the click at the release.
  in.key(Kind::kKeyDown, platform::kKeySpace);
  h.frame();
  EXPECT_TRUE(b.pressed[2]);
  EXPECT_EQ(b.clicks[2], 1);
  in.key(Kind::kKeyUp, platform::kKeySpace);
  h.frame();
  EXPECT_FALSE(b.pressed[2]);
  EXPECT_EQ(b.clicks[2], 2);
  // A pointer press moves focus without showing it.
  in.click(60, 10);
  EXPECT_EQ(h.rt->focused, b.id[1]);
  EXPECT_FALSE(h.rt->focusVisible);
}

TEST_F(InputTest, SpaceReleasedAfterFocusMovedClicksNothing) {
  in.key(Kind::kKeyDown, platform::kKeyTab);
  in.key(Kind::kKeyDown, platform::kKeySpace);
  in.key(Kind::kKeyDown, platform::kKeyTab);
  in.key(Kind::kKeyUp, platform::kKeySpace);
  h.frame();
  EXPECT_EQ(b.clicks[0] + b.clicks[1], 0);
}

TEST(FocusTraversalTest, GroupsTabStopsAndModalScopes) {
  Harness h;
  Input in{h};
  bool modal = false;
  std::map<std::string, uint64_t> ids;
  h.view = [&](Context& c) {
    auto button = [&](const char* name) {
      c.Key(name);
      ids[name] = ButtonBase(c).Size(10, 10).id();
    };
    Column(c).Children([&] {
      button("a");
      Row(c).FocusGroup().Children([&] {
        button("g1");
        button("g2");
      });
      c.Key("skip");
      ids["skip"] = ButtonBase(c).Size(10, 10).TabStop(false).id();
      button("b");
      if (modal) {
        Column(c).Modal().Children([&] {
          button("m1");
          button("m2");
        });
      }
    });
  };
  h.frame();
  std::vector<uint64_t> forward;
  for (int i = 0; i < 4; ++i) forward.push_back(h.rt->moveFocus(true));
  // The group is entered once and left in one step; the non-stop is skipped.
  EXPECT_EQ(forward, (std::vector<uint64_t>{ids["a"], ids["g1"], ids["b"], ids["a"]}));
  EXPECT_EQ(h.rt->moveFocus(false), ids["b"]);
  EXPECT_EQ(h.rt->moveFocus(false), ids["g2"]);
  modal = true;
  h.frame();
  EXPECT_EQ(h.rt->focusOrder, (std::vector<uint64_t>{ids["m1"], ids["m2"]}));
  in.key(Kind::kKeyDown, platform::kKeyTab);
  EXPECT_EQ(h.rt->focused, ids["m1"]);
  in.key(Kind::kKeyDown, platform::kKeyTab);
  in.key(Kind::kKeyDown, platform::kKeyTab);
  EXPECT_EQ(h.rt->focused, ids["m1"]);
  // Nothing to stop on: focus stays.
  Harness empty;
  empty.view = [](Context& c) { ButtonBase(c).TabStop(false); };
  empty.frame();
  EXPECT_EQ(empty.rt->moveFocus(true), 0u);
}

TEST(FocusTraversalTest, TabScrollsTheFocusedElementIntoView) {
  Harness h;
  Input in{h};
  uint64_t list = 0;
  h.view = [&](Context& c) {
    Element l = Column(c).Height(50).ScrollY();
    list = l.id();
    l.Children([&] {
      for (int i = 0; i < 5; ++i) ButtonBase(c).Size(40, 30);
    });
  };
  h.frame();
  for (int i = 0; i < 3; ++i) {
    in.key(Kind::kKeyDown, platform::kKeyTab);
    h.frame();
  }
  // The third button (y 60–90) is in the 50 px view.
  EXPECT_EQ(h.stateOf(list)->scrollY, 40);
}

TEST(HitTestTest, RoundedClipsAndTransforms) {
  Harness h;
  uint64_t clipped = 0, rotated = 0, scaled = 0, inner = 0;
  h.view = [&](Context& c) {
    Column(c).AlignItems(Align::Start).Children([&] {
      // A 100 × 100 clip with 40 px corners filled by its child.
      Box(c).Size(100, 100).Radius(40).Clip().Children(
          [&] { clipped = Box(c).Size(100, 100).id(); });
      Box(c).Height(100);
      // A 100 × 20 bar at y 200 turned upright about its centre (50, 210).
      rotated = Box(c).Size(100, 20).Rotate(90).id();
      Box(c).Height(80);
      // A 20 × 20 box at y 300 doubled about its centre (10, 310), with a
      // 10 × 10 child at its top left.
      Element s = Box(c).Size(20, 20).Scale(2, 2);
      scaled = s.id();
      s.Children([&] { inner = Box(c).Size(10, 10).id(); });
    });
  };
  h.frame();
  auto front = [&](float x, float y) {
    auto chain = h.rt->hitChain(x, y);
    return chain.empty() ? 0 : chain.front();
  };
  EXPECT_EQ(front(50, 50), clipped);
  EXPECT_NE(front(2, 2), clipped);    // cut off by the rounded corner
  EXPECT_EQ(front(14, 14), clipped);  // inside the corner's arc
  EXPECT_NE(front(97, 97), clipped);
  EXPECT_EQ(front(97, 50), clipped);
  // The bar now covers x 40–60, y 160–260, no longer x 0–100 at y 200–220.
  EXPECT_EQ(front(50, 165), rotated);
  EXPECT_NE(front(10, 210), rotated);
  EXPECT_EQ(front(55, 255), rotated);
  // The box covers x −10–30, y 290–330; its child x −10–10, y 290–310.
  EXPECT_EQ(front(25, 325), scaled);
  EXPECT_EQ(front(-5, 305), inner);
  const std::vector<uint64_t> chain = h.rt->hitChain(5, 305);
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0], inner);
  EXPECT_EQ(chain[1], scaled);
}

TEST(DragWindowTest, TitleBarDragsDoubleClicksAndAnswersTheQuery) {
  Harness h;
  Input in{h};
  int buttonClicks = 0;
  uint64_t button = 0, scroller = 0;
  h.view = [&](Context& c) {
    Row(c).Height(40).DragWindow().Children([&] {
      Text(c, "Title");
      Element b = ButtonBase(c).Size(30, 30);
      button = b.id();
      if (b.Clicked()) ++buttonClicks;
      Element s = Row(c).Width(50).Height(30).ScrollX();
      scroller = s.id();
      s.Children([&] { Box(c).Size(200, 30); });
    });
  };
  h.frame();
  const float buttonX = h.stateOf(button)->x + 5, scrollerX = h.stateOf(scroller)->x + 5;
  EXPECT_TRUE(h.rt->dragRegionAt(10, 20));  // plain title text
  EXPECT_TRUE(h.rt->dragRegionAt(10, 2));   // the bar itself
  EXPECT_FALSE(h.rt->dragRegionAt(buttonX, 20));
  EXPECT_FALSE(h.rt->dragRegionAt(scrollerX, 20));  // content that scrolls
  EXPECT_FALSE(h.rt->dragRegionAt(10, 300));        // outside the bar
  in.send(Kind::kPointerDown, 10, 20, 0, 1);
  EXPECT_EQ(h.host.drags, 1);
  in.send(Kind::kPointerUp, 10, 20);
  in.send(Kind::kPointerDown, 10, 20, 0, 2);
  EXPECT_EQ(h.host.titleDoubleClicks, 1);
  EXPECT_EQ(h.host.drags, 1);
  in.click(buttonX, 20);
  h.frame();
  EXPECT_EQ(buttonClicks, 1);
  EXPECT_EQ(h.host.drags, 1);
}

TEST(WheelTest, ScrollsTheInnermostScrollableContainerWithinItsContent) {
  Harness h;
  uint64_t outer = 0, list = 0;
  h.view = [&](Context& c) {
    Element o = Column(c).Height(300).ScrollY();
    outer = o.id();
    o.Children([&] {
      Element l = Column(c).Height(100).ScrollY();
      list = l.id();
      l.Children([&] { Box(c).Size(10, 250); });
      Box(c).Size(10, 100);
    });
  };
  h.frame();
  SurfaceEvent ev;
  ev.Kind = Kind::kScroll;
  ev.X = 5;
  ev.Y = 50;
  ev.DY = 99;
  EXPECT_TRUE(h.rt->event(ev));
  h.frame();
  EXPECT_EQ(h.stateOf(list)->scrollY, 99);
  ev.DY = 500;
  h.rt->event(ev);
  h.frame();
  EXPECT_EQ(h.stateOf(list)->scrollY, 150);  // its content ends there
  // The outer column's content fits: nothing else scrolls.
  EXPECT_FALSE(h.rt->event(ev));
  EXPECT_EQ(h.stateOf(outer)->scrollY, 0);
}

TEST(CursorTest, PressedHoveredClickableAndTextInputs) {
  Harness h;
  Input in{h};
  std::string text;
  h.view = [&](Context& c) {
    Row(c).AlignItems(Align::Start).Cursor(Cursor::Crosshair).Height(100).Children([&] {
      ButtonBase(c).Size(20, 20);                          // x 0–20: clickable
      ButtonBase(c).Size(20, 20).Cursor(Cursor::Pointer);  // x 20–40
      TextInputBase(c, &text).Size(20, 20);                // x 40–60
      Box(c).Size(20, 20);                                 // x 60–80: plain
    });
  };
  h.frame();
  struct Case {
    float x;
    int cursor;
  } cases[] = {{10, 0}, {30, 1}, {50, 2}, {70, 9}, {10, 0}};
  for (const Case& c : cases) {
    in.move(c.x, 10);
    EXPECT_EQ(h.host.cursor, c.cursor) << c.x;
  }
  // While pressed, the pressed element's own cursor wins wherever the pointer is.
  in.move(30, 10);
  in.send(Kind::kPointerDown, 30, 10);
  in.move(70, 10);
  EXPECT_EQ(h.host.cursor, 1);
}

TEST(HoverTest, PaintOnlyHoverRepaintsAndTooltipsRebuild) {
  Harness h;
  Input in{h};
  bool painterReads = true;
  h.view = [&](Context& c) {
    Row(c).AlignItems(Align::Start).Children([&] {
      Box(c).Size(20, 20);
      Box(c).Size(20, 20).Tooltip("tip");
    });
  };
  h.frame();
  // Pretend the painter read the first box's hover.
  const uint64_t first = h.rt->hitChain(10, 10).front();
  h.stateOf(first)->hoverLook = painterReads;
  h.host.frameRequests = 0;
  in.move(10, 10);
  EXPECT_EQ(h.host.frameRequests, 1);
  EXPECT_TRUE(h.rt->lookDue);
  EXPECT_FALSE(h.rt->buildAsked);
  in.move(30, 10);  // onto the tooltip's owner
  EXPECT_TRUE(h.rt->buildAsked);
}

TEST(TooltipTest, APressHidesTheTooltipUntilThePointerLeaves) {
  Harness h;
  Input in{h};
  h.view = [&](Context& c) {
    Column(c).Padding(100).AlignItems(Align::Start).Children([&] {
      ButtonBase(c).Size(40, 20).Tooltip("tip a");
    });
  };
  h.frame();
  in.move(110, 110);
  h.frame();
  h.host.clock += 600 * Millisecond;
  h.frame();
  EXPECT_NE(h.shown().find("tip a"), nullptr);
  in.send(Kind::kPointerDown, 110, 110);
  h.frame();
  EXPECT_EQ(h.shown().find("tip a"), nullptr);
  in.send(Kind::kPointerUp, 110, 110);
  h.host.clock += 2 * Second;
  h.frame();
  EXPECT_EQ(h.shown().find("tip a"), nullptr);  // still dismissed while hovered
  in.move(10, 10);
  h.frame();
  in.move(110, 110);
  h.frame();
  EXPECT_EQ(h.shown().find("tip a"), nullptr);  // the delay again…
  h.host.clock += 600 * Millisecond;
  h.frame();
  EXPECT_NE(h.shown().find("tip a"), nullptr);  // …then shown
}

TEST(EscapeTest, AnUnclaimedEscapeGoesToTheHostAfterTheFrame) {
  Harness h;
  Input in{h};
  h.frame();
  EXPECT_FALSE(in.key(Kind::kKeyDown, platform::kKeyEscape));
  EXPECT_EQ(h.host.escapes, 0);
  h.frame();
  EXPECT_EQ(h.host.escapes, 1);
  in.key(Kind::kKeyDown, platform::kKeyEscape, platform::kModShift);
  h.frame();
  EXPECT_EQ(h.host.escapes, 1);
}

}  // namespace
}  // namespace weft::ui
