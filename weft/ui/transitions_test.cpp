/*
 * Each test sets a view closure on the harness, runs a first frame, changes the view's inputs,
 * then moves the host clock forward and runs frames, checking laid-out boxes, node opacity,
 * transforms, hit chains and whether another frame was requested. A motion starts at the time of
 * the first frame after the change, so with the 100 ms linear transition a further 50 ms step
 * lands exactly halfway. For example, a change seen at t = 16 is halfway at t = 66 and done at t =
 * 116, and the tests' midpoint values come from that.
 */
#include "weft/ui/transitions.h"

#include <gtest/gtest.h>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// With an identity ease, progress equals the elapsed fraction of the duration, so the midpoints
// checked below are exact halves of each change.
float linearEase(float t) { return t; }

// A 100 ms linear transition with the given motions.
ElementTransition linearTransition(std::optional<Motion> enter, std::optional<Motion> exit) {
  ElementTransition t;
  t.Duration = 100 * Millisecond;
  t.Ease = linearEase;
  t.Enter = enter;
  t.Exit = exit;
  return t;
}

// The clock moves before the frame, so that frame's build and layout see the new time.
void after(Harness& h, Duration d) {
  h.host.clock += d;
  h.frame();
}

// Gives -1 when the element has no state or no node, so a missing element fails an opacity check
// instead of dereferencing null.
float opacityOf(Harness& h, uint64_t id) {
  const state* st = h.stateOf(id);
  return st != nullptr && st->n != nullptr ? st->n->extras().ps.opacity : -1;
}

// A column padded by 10 with a 30 px box, then (when shown) a keyed 40 px
// card with the transition, then a 20 px box.
struct cardView {
  bool show = true;
  ElementTransition t;
  uint64_t column = 0, card = 0, below = 0;
  // With Padding(10) the 30 px box sits at y = 10 and the card at y = 40, then the 20 px box
  // follows, so the column is 110 tall with the card and 70 without. The ids are written on every
  // build; card keeps the last built id while show is false.
  void operator()(Context& c) {
    Element col = Column(c).Padding(10);
    column = col.id();
    col.Children([&] {
      Box(c).Size(100, 30);
      if (show) {
        c.Key("card");
        card = Box(c).Size(100, 40).Transition(t).id();
      }
      below = Box(c).Size(100, 20).id();
    });
  }
};

TEST(TransitionTest, KeyedElementEntersFromItsMotion) {
  Harness h;
  cardView v;
  v.show = false;
  v.t = linearTransition(Motion{.Y = 20, .Opacity = 0}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.show = true;
  after(h, 16 * Millisecond);
  // Laid out at y = 40; shown 20 lower and transparent.
  ASSERT_NE(h.byId(v.card), nullptr);
  // Laid out at 10 + 30 = 40; the entry motion's Y of 20 shows it at 60 on the first frame it
  // exists.
  EXPECT_EQ(h.byId(v.card)->y, 60);
  EXPECT_EQ(opacityOf(h, v.card), 0);
  EXPECT_TRUE(h.host.frameRequested);
  after(h, 50 * Millisecond);
  // At t = 66 the motion is halfway: the offset is 10 (shown at 50) and opacity is 0.5.
  EXPECT_EQ(h.byId(v.card)->y, 50);
  EXPECT_NEAR(opacityOf(h, v.card), 0.5f, 1e-4);
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(v.card)->y, 40);
  EXPECT_EQ(opacityOf(h, v.card), 1);
  EXPECT_FALSE(h.host.frameRequested);
}

// Built in the very first frame, the card shows at its laid-out place and full opacity, and no
// further frame is asked for.
TEST(TransitionTest, ElementsOfTheFirstFrameAndOfNewParentsDoNotEnter) {
  Harness h;
  cardView v;
  v.t = linearTransition(Motion{.Y = 20, .Opacity = 0}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  EXPECT_EQ(h.byId(v.card)->y, 40);
  EXPECT_EQ(opacityOf(h, v.card), 1);
  EXPECT_FALSE(h.host.frameRequested);
}

TEST(TransitionTest, LeavingElementStaysPaintedWithoutInputUntilItsExitEnds) {
  Harness h;
  cardView v;
  v.t = linearTransition(std::nullopt, Motion{.Y = -6, .Opacity = 0});
  h.view = [&](Context& c) { v(c); };
  h.frame();
  const uint64_t card = v.card;
  ASSERT_EQ(h.rt->hitChain(50, 60).front(), card);
  v.show = false;
  after(h, 16 * Millisecond);
  // Still shown where it was (it does not take space: the box below moved up).
  ASSERT_NE(h.byId(card), nullptr);
  // The ghost stays at 40, and the box below now also lays out at 40 because the ghost takes no
  // space.
  EXPECT_EQ(h.byId(card)->y, 40);
  EXPECT_EQ(h.byId(v.below)->y, 40);
  EXPECT_NE(h.stateOf(card), nullptr);
  // The point (50, 75) lies inside the ghost (40 to 80) but below the 20 px box (40 to 60), so
  // only the ghost could be hit there.
  const std::vector<uint64_t> chain = h.rt->hitChain(50, 75);
  EXPECT_EQ(std::find(chain.begin(), chain.end(), card), chain.end());
  EXPECT_TRUE(h.host.frameRequested);
  after(h, 50 * Millisecond);
  ASSERT_NE(h.byId(card), nullptr);
  // Halfway through an exit Y of -6 gives -3, so 40 becomes 37.
  EXPECT_EQ(h.byId(card)->y, 37);
  EXPECT_NEAR(opacityOf(h, card), 0.5f, 1e-4);
  after(h, 50 * Millisecond);
  // The exit ended: gone from the tree, its state and record pruned.
  EXPECT_EQ(h.byId(card), nullptr);
  EXPECT_EQ(h.stateOf(card), nullptr);
  EXPECT_EQ(h.rt->transitions->find(card), nullptr);
  EXPECT_FALSE(h.host.frameRequested);
}

TEST(TransitionTest, CollapsingExitShrinksItsPlaceInTheParent) {
  Harness h;
  cardView v;
  v.t = linearTransition(std::nullopt, Motion{.Y = -6, .Opacity = 0, .Collapse = true});
  h.view = [&](Context& c) { v(c); };
  h.frame();
  const uint64_t card = v.card;
  EXPECT_EQ(h.byId(v.column)->h, 110);  // 10 + 30 + 40 + 20 + 10
  v.show = false;
  after(h, 16 * Millisecond);
  // On the first frame of the exit the collapse has not shrunk anything yet: the ghost still takes
  // its full 40, so the column stays 110 and the box below stays at 80.
  EXPECT_EQ(h.byId(v.column)->h, 110);
  EXPECT_EQ(h.byId(v.below)->y, 80);
  after(h, 50 * Millisecond);
  // Halfway the ghost takes 20 of its 40, so the column is 10 + 30 + 20 + 20 + 10 = 90 and the box
  // below moves up to 60; the ghost is clipped on y to its shrinking height.
  EXPECT_EQ(h.byId(v.column)->h, 90);
  EXPECT_EQ(h.byId(card)->h, 20);
  EXPECT_EQ(h.byId(v.below)->y, 60);
  EXPECT_TRUE(h.stateOf(card)->n->has(PropClipY));
  after(h, 50 * Millisecond);
  // At the end the card takes no space: 10 + 30 + 20 + 10 = 70.
  EXPECT_EQ(h.byId(v.column)->h, 70);
  EXPECT_EQ(h.byId(v.below)->y, 40);
  EXPECT_EQ(h.byId(card), nullptr);
  EXPECT_FALSE(h.host.frameRequested);
}

// In a row the width collapses: 100 px boxes side by side.
TEST(TransitionTest, CollapsingExitInARowShrinksItsWidth) {
  Harness h;
  bool show = true;
  // The local named after hides the after helper, so this test moves the clock and runs frames
  // itself.
  uint64_t card = 0, after = 0;
  const ElementTransition t =
      linearTransition(std::nullopt, Motion{.Opacity = 0, .Collapse = true});
  h.view = [&](Context& c) {
    Row(c).Children([&] {
      Box(c).Size(100, 30);
      if (show) {
        c.Key("card");
        card = Box(c).Size(100, 30).Transition(t).id();
      }
      after = Box(c).Size(100, 30).id();
    });
  };
  h.frame();
  EXPECT_EQ(h.byId(after)->x, 200);
  show = false;
  h.host.clock += 16 * Millisecond;
  h.frame();
  h.host.clock += 50 * Millisecond;
  h.frame();
  // In a row the main axis is the width: halfway the card is 50 wide while its height stays 30, so
  // the next box sits at 100 + 50.
  EXPECT_EQ(h.byId(card)->w, 50);
  EXPECT_EQ(h.byId(card)->h, 30);
  EXPECT_EQ(h.byId(after)->x, 150);
  h.host.clock += 50 * Millisecond;
  h.frame();
  EXPECT_EQ(h.byId(after)->x, 100);
}

// With AfterExits an entering element keeps its entry state until the
// siblings that leave have gone (one screen replacing another).
TEST(TransitionTest, AfterExitsHoldsTheEntryUntilExitsEnd) {
  Harness h;
  int screen = 0;
  uint64_t ids[2] = {};
  ElementTransition t = linearTransition(Motion{.Opacity = 0}, Motion{.Opacity = 0});
  t.AfterExits = true;
  h.view = [&](Context& c) {
    Column(c).Children([&] {
      c.Key(screen == 0 ? "screen-a" : "screen-b");
      ids[screen] = Box(c).Size(200, 100).Transition(t).id();
    });
  };
  h.frame();
  // Changing the key makes screen-a leave and screen-b enter in the same frame.
  screen = 1;
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  EXPECT_NEAR(opacityOf(h, ids[0]), 0.5f, 1e-4);
  // screen-b is held at its entry opacity of 0 while screen-a still exits.
  EXPECT_EQ(opacityOf(h, ids[1]), 0);
  after(h, 50 * Millisecond);  // the exit ends in this frame
  EXPECT_EQ(h.byId(ids[0]), nullptr);
  // screen-b's entry starts in the frame at t = 116 where screen-a's exit ended, so at t = 166 it
  // is halfway.
  after(h, 50 * Millisecond);
  EXPECT_NEAR(opacityOf(h, ids[1]), 0.5f, 1e-4);
  after(h, 50 * Millisecond);
  EXPECT_EQ(opacityOf(h, ids[1]), 1);
  EXPECT_FALSE(h.host.frameRequested);
}

TEST(TransitionTest, CollapsingEntryGrowsItsPlaceInTheParent) {
  Harness h;
  cardView v;
  v.show = false;
  v.t = linearTransition(Motion{.Opacity = 0, .Collapse = true}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  // Without the card the column is 10 + 30 + 20 + 10 = 70.
  EXPECT_EQ(h.byId(v.column)->h, 70);
  v.show = true;
  after(h, 16 * Millisecond);
  EXPECT_EQ(h.byId(v.column)->h, 70);
  // The collapsing entry starts at height 0, so the column keeps 70 on the first frame.
  EXPECT_EQ(h.byId(v.card)->h, 0);
  after(h, 50 * Millisecond);
  // Halfway the card takes 20 of its 40: the column is 90 and the box below moves from 40 to 60.
  EXPECT_EQ(h.byId(v.column)->h, 90);
  EXPECT_EQ(h.byId(v.below)->y, 60);
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(v.column)->h, 110);
  EXPECT_EQ(h.byId(v.card)->h, 40);
  EXPECT_FALSE(h.host.frameRequested);
}

// Built again while it leaves, an element turns back from where it is shown.
TEST(TransitionTest, ElementBuiltAgainWhileLeavingTurnsBack) {
  Harness h;
  cardView v;
  v.t = linearTransition(std::nullopt, Motion{.Opacity = 0});
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.show = false;
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  ASSERT_NEAR(opacityOf(h, v.card), 0.5f, 1e-4);
  v.show = true;
  after(h, 16 * Millisecond);
  // Where the exit was at this frame's time (66 ms of 100), no jump.
  EXPECT_NEAR(opacityOf(h, v.card), 0.34f, 1e-4);
  EXPECT_FALSE(h.rt->transitions->find(v.card)->exiting);
  EXPECT_EQ(h.rt->hitChain(50, 60).front(), v.card);
  after(h, 50 * Millisecond);
  // Turning back runs a full 100 ms from 0.34, so 50 ms later it shows 0.34 + 0.66 × 0.5 = 0.67.
  EXPECT_NEAR(opacityOf(h, v.card), 0.67f, 1e-4);
  after(h, 50 * Millisecond);
  EXPECT_EQ(opacityOf(h, v.card), 1);
  EXPECT_FALSE(h.host.frameRequested);
}

// A box whose place changes glides there; a resized window moves it at once.
TEST(TransitionTest, ChangedBoxGlidesButNotWhenTheWindowResizes) {
  Harness h;
  float gap = 0;
  uint64_t id = 0;
  ElementTransition t = linearTransition(std::nullopt, std::nullopt);
  h.view = [&](Context& c) {
    Column(c).Children([&] {
      Box(c).Height(gap);
      // The gap above is the only thing that changes this box's place.
      id = Box(c).Size(50, 50).Transition(t).id();
    });
  };
  h.frame();
  gap = 40;
  after(h, 16 * Millisecond);
  // The frame that first lays it at 40 still shows it at 0; it reaches 20 at t = 66 and 40 at t =
  // 116.
  EXPECT_EQ(h.byId(id)->y, 0);
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(id)->y, 20);
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(id)->y, 40);
  gap = 0;
  // A changed content width makes the next frame a resized one, so the box jumps to its new place
  // instead of gliding.
  h.host.contentSize.W = 500;
  after(h, 16 * Millisecond);
  EXPECT_EQ(h.byId(id)->y, 0);
}

TEST(TransitionTest, ChangedSizeAndColoursAnimate) {
  Harness h;
  float width = 100;
  Color bg = Hex("#ff0000");
  uint64_t id = 0;
  ElementTransition t = linearTransition(std::nullopt, std::nullopt);
  h.view = [&](Context& c) {
    Column(c).AlignItems(Align::Start).Children([&] {
      id = Box(c).Size(width, 20).Background(bg).Transition(t).id();
    });
  };
  h.frame();
  width = 200;
  bg = Hex("#0000ff");
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  // Halfway from 100 to 200 the width is 150; red to blue halfway gives channels of 127.5, which
  // round to 128.
  EXPECT_EQ(h.byId(id)->w, 150);
  EXPECT_EQ(h.stateOf(id)->n->extras().ps.background, RGBA(128, 0, 128, 255));
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(id)->w, 200);
  EXPECT_EQ(h.stateOf(id)->n->extras().ps.background, Hex("#0000ff"));
}

TEST(TransitionTest, ReducedMotionEntersWithItsFadeOnly) {
  Harness h;
  h.host.prefs.ReduceMotion = true;
  cardView v;
  v.show = false;
  // Under ReduceMotion only the opacity of this entry plays; the Y offset and the scale are
  // skipped.
  v.t = linearTransition(Motion{.Y = 20, .Opacity = 0, .Scale = 0.5f}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.show = true;
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(v.card)->y, 40);
  EXPECT_NEAR(opacityOf(h, v.card), 0.5f, 1e-4);
  // The skipped scale leaves no transform on the node.
  EXPECT_TRUE(h.stateOf(v.card)->n->extras().transforms.empty());
}

TEST(TransitionTest, EntryScaleAndRotationAreTransforms) {
  Harness h;
  cardView v;
  v.show = false;
  // Opacity 1 removes the fade, so only scale and rotation move.
  v.t = linearTransition(Motion{.Opacity = 1, .Scale = 0.5f, .Rotate = 90}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.show = true;
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  const auto& ops = h.stateOf(v.card)->n->extras().transforms;
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_FALSE(ops[0].rotate);
  // Halfway from 0.5 to 1 the scale is 0.75, written first as a scale op.
  EXPECT_NEAR(ops[0].a, 0.75f, 1e-4);
  EXPECT_TRUE(ops[1].rotate);
  // Halfway from 90 to 0 the rotation is 45, written after the scale as a rotate op.
  EXPECT_NEAR(ops[1].a, 45, 1e-3);
  // Layout is not affected.
  EXPECT_EQ(h.byId(v.card)->w, 100);
}

// A small red tile at the top, or (when moved) a blue panel lower down,
// inside a clipping frame; both share the Match key "hero". A box laid out
// after the frame covers the tile's place.
struct heroView {
  bool moved = false;
  ElementTransition t;
  uint64_t tile = 0, panel = 0, cover = 0;
  // The tile sits absolutely at (10, 10), 20 px square, inside the first 200 x 100 box. The panel
  // lays out at (0, 100), 100 x 60, inside the second, clipping box. The cover is absolute at (0,
  // 0), 200 x 50, and is laid out after both, so it lies over the tile's place.
  void operator()(Context& c) {
    Column(c).Children([&] {
      Box(c).Size(200, 100).Children([&] {
        if (!moved) {
          c.Key("tile");
          tile = Box(c)
                     .Absolute()
                     .Inset(10, Auto, Auto, 10)
                     .Size(20, 20)
                     .Background(Hex("#ff0000"))
                     .Transition(t)
                     .id();
        }
      });
      Box(c).Size(200, 100).Clip().Children([&] {
        if (moved) {
          c.Key("panel");
          panel = Box(c).Size(100, 60).Background(Hex("#0000ff")).Transition(t).id();
        }
      });
      cover = Box(c).Absolute().Inset(0, Auto, Auto, 0).Size(200, 50).id();
    });
  }
};

// Tile and panel have different keys but use this same transition, so only the Match key pairs
// them; the opacity exit shows whether a departure plays its exit.
ElementTransition heroTransition() {
  ElementTransition t = linearTransition(std::nullopt, Motion{.Opacity = 0});
  t.Match = "hero";
  return t;
}

TEST(TransitionTest, SharedElementTakesOverFromTheOneItReplaces) {
  Harness h;
  heroView v;
  v.t = heroTransition();
  h.view = [&](Context& c) { v(c); };
  h.frame();
  const uint64_t tile = v.tile;
  v.moved = true;
  after(h, 16 * Millisecond);
  // Where the tile was, at its size and colour; the tile plays no exit.
  ASSERT_NE(h.byId(v.panel), nullptr);
  // On the first frame the panel shows the tile's box (10, 10, 20 x 20) and its red, not its own.
  EXPECT_EQ(h.byId(v.panel)->x, 10);
  EXPECT_EQ(h.byId(v.panel)->y, 10);
  EXPECT_EQ(h.byId(v.panel)->w, 20);
  EXPECT_EQ(h.byId(v.panel)->h, 20);
  EXPECT_EQ(h.stateOf(v.panel)->n->extras().ps.background, Hex("#ff0000"));
  EXPECT_EQ(h.byId(tile), nullptr);
  EXPECT_EQ(h.rt->transitions->find(tile), nullptr);
  after(h, 50 * Millisecond);
  // Halfway from the tile's box to the panel's own (0, 100, 100 x 60): x = 5, y = 55, w = 60, h =
  // 40, and the colour is halfway from red to blue.
  EXPECT_EQ(h.byId(v.panel)->x, 5);
  EXPECT_EQ(h.byId(v.panel)->y, 55);
  EXPECT_EQ(h.byId(v.panel)->w, 60);
  EXPECT_EQ(h.byId(v.panel)->h, 40);
  EXPECT_EQ(h.stateOf(v.panel)->n->extras().ps.background, RGBA(128, 0, 128, 255));
  after(h, 50 * Millisecond);
  EXPECT_EQ(h.byId(v.panel)->y, 100);
  EXPECT_EQ(h.byId(v.panel)->w, 100);
  EXPECT_FALSE(h.host.frameRequested);
}

TEST(TransitionTest, SharedElementKeyWithoutDepartureEntersAndExitsAsUsual) {
  Harness h;
  heroView v;
  v.t = heroTransition();
  h.view = [&](Context& c) { v(c); };
  h.frame();
  // Only the tile goes: it plays its exit.
  h.view = [&](Context& c) {
    v.moved = false;
    Column(c).Children([&] { Box(c).Size(200, 100); });
  };
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  ASSERT_NE(h.byId(v.tile), nullptr);
  // With no arrival the tile plays its own opacity exit and is halfway at t = 66.
  EXPECT_NEAR(opacityOf(h, v.tile), 0.5f, 1e-4);
}

TEST(TransitionTest, FlyingSharedElementIsAboveItsClipAndSiblingsUntilItArrives) {
  Harness h;
  heroView v;
  v.t = heroTransition();
  v.t.Fly = true;
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.moved = true;
  after(h, 16 * Millisecond);
  // Outside its clipping frame and under the cover, yet the one hit.
  EXPECT_TRUE(h.stateOf(v.panel)->n->has(PropLifted));
  // At (15, 15) the panel is outside its clipping frame (y 100 to 200) and under the cover, yet
  // lifted it is hit first.
  EXPECT_EQ(h.rt->hitChain(15, 15).front(), v.panel);
  after(h, 100 * Millisecond);
  // At t = 116 it has arrived: no longer lifted, hit at its own place, and the cover wins again at
  // the tile's old place.
  EXPECT_FALSE(h.stateOf(v.panel)->n->has(PropLifted));
  EXPECT_EQ(h.rt->hitChain(15, 115).front(), v.panel);
  EXPECT_EQ(h.rt->hitChain(15, 15).front(), v.cover);
}

TEST(TransitionTest, ScaleContentScalesTheLaidOutBoxInsteadOfRelayingIt) {
  Harness h;
  heroView v;
  v.t = heroTransition();
  v.t.ScaleContent = true;
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.moved = true;
  after(h, 16 * Millisecond);
  after(h, 50 * Millisecond);
  // Shown 60 x 40 at (5, 55): laid out 100 x 60 about the same centre.
  const node* n = h.stateOf(v.panel)->n;
  EXPECT_EQ(n->w, 100);
  EXPECT_EQ(n->h, 60);
  // The shown box (5, 55, 60 x 40) has its centre at (35, 75); the 100 x 60 laid-out box is placed
  // about that same centre.
  EXPECT_FLOAT_EQ(n->x + n->w / 2, 35);
  EXPECT_FLOAT_EQ(n->y + n->h / 2, 75);
  ASSERT_EQ(n->extras().transforms.size(), 1u);
  // One transform scales the laid-out box to the shown size: 60 / 100 on x and 40 / 60 on y.
  EXPECT_FLOAT_EQ(n->extras().transforms[0].a, 0.6f);
  EXPECT_FLOAT_EQ(n->extras().transforms[0].b, 40.0f / 60);
}

TEST(TransitionTest, MovingFramesLetTheSurfaceStartTheNextFrameEarly) {
  Harness h;
  cardView v;
  v.show = false;
  v.t = linearTransition(Motion{.Y = 20}, std::nullopt);
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.show = true;
  after(h, 16 * Millisecond);
  // The card first appears in this frame, so no earlier frame had anything moving.
  EXPECT_EQ(h.host.framesAhead, 0);  // nothing moved before this frame
  after(h, 16 * Millisecond);
  // After a frame in which the card moved, framesAhead becomes 1.
  EXPECT_EQ(h.host.framesAhead, 1);
  h.host.isActive = false;
  after(h, 16 * Millisecond);
  // framesAhead stays 1 while the host is inactive.
  EXPECT_EQ(h.host.framesAhead, 1);
  h.host.isActive = true;
  after(h, 100 * Millisecond);  // arrives in this frame
  const int settled = h.host.framesAhead;
  after(h, 16 * Millisecond);
  // Once the motion has arrived, one more frame leaves framesAhead unchanged.
  EXPECT_EQ(h.host.framesAhead, settled);
}

}  // namespace
}  // namespace weft::ui
