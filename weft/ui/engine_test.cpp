/*
 * Exercises the engine through the test harness. The tests cover element identity (positional and
 * keyed ids, duplicate and late keys and their warnings), the multi-pass frame loop, pruning and
 * the free list, node arena chunks, owner generations, value inputs, modifiers, handles, wake
 * timers, occlusion, the lifetime of services, and themes. Each test sets h.view, calls h.frame()
 * for one full frame and inspects engine fields, host records or the shown tree. Tests that expect
 * a panic run inside EXPECT_DEATH, which matches the message as a regular expression.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// Recomputes each id and key hash from its formula using unsigned wraparound, so any change to a
// constant or a mixing step fails here.
TEST(IdentityTest, IdsFollowTheirFormulas) {
  // SplitMix64 finaliser of the documented mix, all arithmetic mod 2^64.
  uint64_t x = 1 * kGolden ^ ((1ull << 56) + 2 + 0x632BE59BD9B4E019ull);
  EXPECT_EQ(positionalId(1, Kind::Text, 2), splitmix(x));
  uint64_t h = hashIntKey(7);
  EXPECT_EQ(h, 1 + 7 * kGolden);
  EXPECT_EQ(keyedId(5, h),
            splitmix(5 * kGolden ^ ((h ^ 0xA5A5A5A5A5A5A5A5ull) + 0x632BE59BD9B4E019ull)));
  // The added term differs by key type: 1 for int, 2 for int64 and 3 for uint64 (2 − kGolden is 2
  // + (−1)·kGolden), so equal numbers of different types hash apart.
  EXPECT_EQ(hashInt64Key(-1), 2 - kGolden);
  EXPECT_EQ(hashUint64Key(2), 3 + 2 * kGolden);
  EXPECT_EQ(makeKey(int64_t{4}).hash, hashInt64Key(4));
  EXPECT_EQ(makeKey(uint64_t{4}).hash, hashUint64Key(4));
  EXPECT_EQ(makeKey(4).hash, hashIntKey(4));
  EXPECT_EQ(makeKey("row").hash, seededHash("row"));
  EXPECT_EQ(makeKey(std::string("row")).hash, makeKey("row").hash);
  EXPECT_NE(seededHash("row-1"), seededHash("row-2"));
  // The text of a string key is quoted, with inner quotes escaped, and this is the form warnings
  // show.
  EXPECT_EQ(makeKey("a\"b").text, "\"a\\\"b\"");
  // Different kinds at the same position are different elements.
  EXPECT_NE(positionalId(1, Kind::Box, 0), positionalId(1, Kind::Text, 0));
}

// A list of rows; the rows are keyed or not.
struct ListView {
  std::vector<std::string> rows;
  bool keyed = true;
  // Records each row's id by its text; when a frame has several passes, the last pass's id wins.
  std::map<std::string, uint64_t> ids;
  void operator()(Context& c) {
    Column(c).Children([&] {
      for (const auto& r : rows) {
        // Context.Key applies to the next element constructed.
        if (keyed) c.Key(r);
        ids[r] = Row(c).Children([&] { Text(c, r); }).id();
      }
    });
  }
};

TEST(IdentityTest, KeyedRowKeepsItsStateWhenRowsAreInsertedBefore) {
  // Runs once keyed and once positional to compare how the same insertion is handled.
  for (bool keyed : {true, false}) {
    Harness h;
    ListView list;
    list.keyed = keyed;
    list.rows = {"b", "c"};
    h.view = [&](Context& c) { list(c); };
    h.frame();
    const uint64_t before = list.ids["c"];
    state* st = h.stateOf(before);
    ASSERT_NE(st, nullptr);
    const uint64_t born = st->born;
    // A marker that only this state holds, used to tell a kept state from a new one.
    st->editorText = "remembered";  // something only this state holds

    list.rows = {"a", "b", "c"};
    h.frame();
    state* now = h.stateOf(list.ids["c"]);
    ASSERT_NE(now, nullptr);
    // Keyed, row "c" keeps its id and state. Positional, it moves from index 1 to 2, so it gets a
    // new id and a new state with a later born value and empty text.
    if (keyed) {
      EXPECT_EQ(list.ids["c"], before);
      EXPECT_EQ(now, st);
      EXPECT_EQ(now->born, born);
      EXPECT_EQ(now->editorText, "remembered");
    } else {
      EXPECT_NE(list.ids["c"], before);
      EXPECT_GT(now->born, born);
      EXPECT_TRUE(now->editorText.empty());
    }
  }
}

TEST(IdentityTest, DuplicateKeyWarnsOnceAndFallsBackToPosition) {
  Harness h;
  uint64_t first = 0, second = 0, parent = 0;
  h.view = [&](Context& c) {
    parent = Column(c)
                 .Children([&] {
                   c.Key("same");
                   first = Text(c, "one").id();
                   c.Key("same");
                   second = Text(c, "two").id();
                 })
                 .id();
  };
  h.frame();
  // A second frame checks that the duplicate warns only once across frames.
  h.frame();
  ASSERT_EQ(h.rt->warnings().size(), 1u);
  EXPECT_EQ(h.rt->warnings().front().rfind(
                "ui: two elements under one parent have the key \"same\", and share one state: "
                "give each a key of its own (",
                0),
            0u);
  // The warning carries the construction site's file.
  EXPECT_NE(h.rt->warnings().front().find("engine_test.cpp:"), std::string::npos);
  // The first element keeps the keyed id; the second falls back to its position, index 1 among
  // Text children.
  EXPECT_EQ(first, keyedId(parent, seededHash("same")));
  EXPECT_EQ(second, positionalId(parent, Kind::Text, 1));
  EXPECT_NE(h.shown().find("one"), nullptr);
  EXPECT_NE(h.shown().find("two"), nullptr);
}

TEST(IdentityTest, LateKeyAfterStateReadWarns) {
  Harness h;
  uint64_t id = 0, positional = 0;
  h.view = [&](Context& c) {
    Element e = ButtonBase(c);
    // Clicked reads state, so the Key that follows is refused and the id stays positional.
    e.Clicked();
    e.Key("late");
    id = e.id();
    Element ok = Box(c);
    positional = ok.id();
    // Keying right after construction, before any state read, re-ids the element under the root,
    // whose id is 1.
    ok.Key("fine");
    EXPECT_NE(ok.id(), positional);
    EXPECT_EQ(ok.id(), keyedId(1, seededHash("fine")));
  };
  h.frame();
  ASSERT_EQ(h.rt->warnings().size(), 1u);
  EXPECT_EQ(h.rt->warnings().front(),
            "ui: Key(\"late\") after the element's state was read: call Key before reading state, "
            "or use Context.Key before construction");
  EXPECT_EQ(id, positionalId(1, Kind::Box, 0));
}

TEST(IdentityTest, WarningListKeepsTheFiftyMostRecent) {
  Harness h;
  h.view = [&](Context& c) {
    // Sixty duplicate pairs produce 60 warnings, and the list keeps the last 50, so the first kept
    // is key 10 and the last is key 59.
    for (int i = 0; i < 60; ++i) {
      Box(c).Children([&] {
        c.Key(i);
        Box(c);
        c.Key(i);
        Box(c);
      });
    }
  };
  h.frame();
  ASSERT_EQ(h.rt->warnings().size(), 50u);
  EXPECT_NE(h.rt->warnings().front().find("key 10,"), std::string::npos);
  EXPECT_NE(h.rt->warnings().back().find("key 59,"), std::string::npos);
}

TEST(IdentityTest, StrictModePanicsOnDuplicateKeys) {
  EXPECT_DEATH(
      {
        Harness h;
        h.rt->strict = true;
        h.view = [&](Context& c) {
          c.Key(1);
          Box(c);
          c.Key(1);
          Box(c);
        };
        h.frame();
      },
      "ui: two elements under one parent have the key 1");
}

TEST(RuntimeTest, ClickThatChangesTheScreenPresentsOnlyTheNewScreen) {
  Harness h;
  int screen = 0;
  uint64_t button = 0;
  std::vector<int> builtScreens;
  h.view = [&](Context& c) {
    builtScreens.push_back(screen);
    if (screen == 0) {
      c.Key("install");
      Element b = ButtonBase(c).Children([&] { Text(c, "install"); });
      button = b.id();
      // Reading the click in pass 0 switches screens and consumes input, so pass 1 builds screen
      // 1, giving builtScreens {0, 1} and two passes.
      if (b.Clicked()) screen = 1;
    } else {
      Text(c, "done");
    }
  };
  h.frame();
  EXPECT_EQ(h.rt->passesLastFrame, 1);
  builtScreens.clear();
  h.rt->deliverClick(button);
  h.frame();
  EXPECT_EQ(builtScreens, (std::vector<int>{0, 1}));
  EXPECT_EQ(h.rt->passesLastFrame, 2);
  // One present from each frame: only a frame's final pass is presented.
  EXPECT_EQ(h.host.presents.size(), 2u);
  EXPECT_NE(h.shown().find("done"), nullptr);
  EXPECT_EQ(h.shown().find("install"), nullptr);
  // The button's state was not built in the final pass: pruned.
  EXPECT_EQ(h.stateOf(button), nullptr);
}

TEST(RuntimeTest, ViewConsumingInputEveryPassStopsAfterTheThirdPass) {
  Harness h;
  int passes = 0;
  h.view = [&](Context& c) {
    ++passes;
    Element b = ButtonBase(c);
    // A click is delivered again in every pass, so each pass consumes input until the loop's cap
    // stops it at pass 2, after three passes.
    h.rt->deliverClick(b.id());
    b.Clicked();
    Text(c, "pass " + std::to_string(h.rt->pass));
  };
  h.frame();
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(h.rt->passesLastFrame, 3);
  EXPECT_NE(h.shown().find("pass 2"), nullptr);
}

TEST(RuntimeTest, ElementSkippedForOneFrameLosesItsState) {
  Harness h;
  bool show = true;
  uint64_t id = 0;
  h.view = [&](Context& c) {
    if (show) id = Text(c, "x").id();
  };
  h.frame();
  state* st = h.stateOf(id);
  ASSERT_NE(st, nullptr);
  const uint64_t born = st->born;
  show = false;
  h.frame();
  // Missing from a single frame is enough for the state to be pruned.
  EXPECT_EQ(h.stateOf(id), nullptr);
  show = true;
  h.frame();
  ASSERT_NE(h.stateOf(id), nullptr);
  // A later born value shows that a new state was created, not the old one revived.
  EXPECT_GT(h.stateOf(id)->born, born);
  // Freed records are recycled rather than allocated again.
  EXPECT_LE(h.rt->freeStates.size(), 256u);
}

// What a pass set on an element's paint style, tooltip or animation
// requests holds for that pass only: the next frame starts from the defaults,
// also for a node reused in place and for a node another element had.
TEST(RuntimeTest, ExtrasLastOnePassOnly) {
  Harness h;
  bool dressed = true, second = false;
  uint64_t id = 0;
  h.view = [&](Context& c) {
    Column(c).Children([&] {
      if (second) Box(c);  // shifts the dressed box to another node and id
      Element e = Box(c);
      id = e.id();
      if (dressed) {
        e.Background(RGBA(1, 2, 3, 255)).Tooltip("tip").Opacity(0.5f);
        e.AnimateTo("x", 1.0f, Animation{});
      }
    });
  };
  h.frame();
  const node* n = h.stateOf(id)->n;
  EXPECT_EQ(n->extras().tooltip, "tip");
  EXPECT_EQ(n->extras().anims.size(), 1u);
  dressed = false;
  // With no modifiers this frame, every extra is back at its default.
  h.frame();
  n = h.stateOf(id)->n;
  EXPECT_TRUE(n->extras().tooltip.empty());
  EXPECT_TRUE(n->extras().description.empty());
  EXPECT_TRUE(n->extras().anims.empty());
  EXPECT_FLOAT_EQ(n->extras().ps.opacity, 1);
  EXPECT_EQ(n->extras().ps.background, Color{});
  dressed = true;
  h.frame();
  second = true;
  dressed = false;
  h.frame();
  // After the shift, no shown node carries extras left over from the previous frame.
  for (const HeadlessHost::shownNode& s : h.shown().nodes) {
    const node* k = h.stateOf(s.id)->n;
    EXPECT_TRUE(k->extras().tooltip.empty()) << s.id;
    EXPECT_FLOAT_EQ(k->extras().ps.opacity, 1) << s.id;
  }
}

TEST(RuntimeTest, FreeListKeepsAtMost256Records) {
  Harness h;
  int count = 300;
  h.view = [&](Context& c) {
    for (int i = 0; i < count; ++i) Box(c);
  };
  h.frame();
  count = 0;
  // 300 states are dropped in one prune: 256 go to the free list and 44 are deleted.
  h.frame();
  EXPECT_EQ(h.rt->states.size(), 1u);  // the root
  EXPECT_EQ(h.rt->freeStates.size(), 256u);
  count = 10;  // recycled records serve new states
  h.frame();
  // The 10 new states take records from the free list: 256 − 10 = 246.
  EXPECT_EQ(h.rt->freeStates.size(), 246u);
}

TEST(RuntimeTest, WrappedGenerationGetsAFreshOwner) {
  Harness h;
  // With handle checks off, a stale element is inert instead of panicking, so the test can call
  // it.
  h.rt->handleChecks = false;
  Element old;
  elementOwner* before = nullptr;
  int frames = 0;
  h.view = [&](Context& c) {
    if (frames++ == 0) {
      old = Box(c);
      before = h.rt->owner;
      return;
    }
    // The old handle's slot is reused by the same element, but its owner
    // is not this pass's: it never resolves again.
    Box(c);
    EXPECT_NE(h.rt->owner, before);
    EXPECT_EQ(h.rt->owner->generation, 0u);
    EXPECT_EQ(old.resolve(), nullptr);
    EXPECT_TRUE(old.Padding(1).IsZero());
  };
  // The first frame's single pass reaches generation 0xFFFFFFFF; the second frame's pass wraps to
  // 0 and gets a new owner.
  h.rt->epoch = 0xFFFFFFFEull;  // the next pass is generation 0xFFFFFFFF
  h.frame();
  EXPECT_EQ(h.rt->owner->generation, 0xFFFFFFFFu);
  h.frame();
  EXPECT_EQ(frames, 2);
}

TEST(RuntimeTest, ArenaGrowsByChunksAndReleasesEmptyTrailingChunks) {
  Harness h;
  int count = 31;
  h.view = [&](Context& c) {
    for (int i = 0; i < count; ++i) Box(c);
  };
  h.frame();  // root + 31 = 32 nodes: one chunk
  EXPECT_EQ(h.rt->build.arena.chunks(), 1u);
  count = 32;  // the 33rd node opens a second chunk
  h.frame();
  EXPECT_EQ(h.rt->build.arena.chunks(), 2u);
  count = 200;
  h.frame();
  // 201 nodes in chunks of 32 need 7 chunks.
  EXPECT_EQ(h.rt->build.arena.chunks(), 7u);
  EXPECT_EQ(h.rt->build.arena.live(), 201u);
  // Steady state: nodes are reused in place, the slot of an element stays.
  count = 3;
  // Only 4 of 224 slots are live, which is under 25 %, so the trailing empty chunks are released
  // down to one.
  h.frame();
  // Live nodes 4 of 7 * 32: trailing empty chunks go while under 25 %.
  EXPECT_EQ(h.rt->build.arena.live(), 4u);
  EXPECT_EQ(h.rt->build.arena.chunks(), 1u);
}

TEST(RuntimeTest, ArenaTakesLowestFreeSlotAndReleasesAtQuarterOccupancy) {
  nodeArena a;
  std::vector<node*> nodes;
  for (int i = 0; i < 64; ++i) nodes.push_back(a.alloc());
  EXPECT_EQ(a.chunks(), 2u);
  // A node's slot is its index in allocation order, and freeing a node sets its slot to −1.
  EXPECT_EQ(nodes[33]->slot, 33);
  a.free(nodes[5]);
  EXPECT_EQ(nodes[5]->slot, -1);
  node* again = a.alloc();
  EXPECT_EQ(again->slot, 5);
  // 16 live of 64 slots is not under 25 %: the free last chunk stays.
  for (int i = 16; i < 64; ++i) a.free(nodes[i]);
  a.shrink();
  EXPECT_EQ(a.chunks(), 2u);
  a.free(nodes[15]);
  a.shrink();
  EXPECT_EQ(a.chunks(), 1u);
}

TEST(RuntimeTest, SwitchClickedOnceFlipsExactlyOnce) {
  Harness h;
  bool on = false;
  uint64_t id = 0;
  std::vector<bool> seenInPass;
  int changedPasses = 0;
  h.view = [&](Context& c) {
    Element s = Switch(c, &on);
    id = s.id();
    seenInPass.push_back(on);
    // Changed is true only in the pass that applies the click; the extra pass reads it as false.
    if (s.Changed()) ++changedPasses;
  };
  h.frame();
  seenInPass.clear();
  h.rt->deliverClick(id);
  h.frame();
  EXPECT_TRUE(on);
  EXPECT_EQ(changedPasses, 1);
  // The view sees the new value in the pass that reports the click, and the
  // runtime builds once more without flipping again.
  EXPECT_EQ(seenInPass, (std::vector<bool>{true, true}));
  // The switch's own size follows the theme spacing: 36 x 20.
  const auto* n = h.byId(id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->w, 36);
  EXPECT_EQ(n->h, 20);
}

TEST(RuntimeTest, DisabledContainerSuppressesClicksAndValueInputs) {
  Harness h;
  bool on = false;
  uint64_t button = 0, sw = 0;
  // Starts true, so the check shows that Clicked returned false.
  bool clicked = true;
  h.view = [&](Context& c) {
    Box(c).Disabled(true).Children([&] {
      Element b = ButtonBase(c);
      button = b.id();
      clicked = b.Clicked();
      sw = Switch(c, &on).id();
    });
  };
  h.frame();
  h.rt->deliverClick(button);
  h.rt->deliverClick(sw);
  h.frame();
  EXPECT_FALSE(clicked);
  EXPECT_FALSE(on);
}

TEST(RuntimeTest, TextInputTakesTheBoundTextAndWritesEditsBack) {
  Harness h;
  std::string dir = "C:\\Lumio";
  uint64_t id = 0;
  bool changed = false;
  h.view = [&](Context& c) {
    Element e = TextInputBase(c, &dir);
    id = e.id();
    changed = e.Changed() || changed;
  };
  h.frame();
  state* st = h.stateOf(id);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->editorText, "C:\\Lumio");
  dir = "D:\\Apps";  // the program changes the value: the editor follows
  h.frame();
  EXPECT_EQ(st->editorText, "D:\\Apps");
  st->editorText = "E:\\";  // the user edits
  // editPending marks the edited text to be written back to the bound string.
  st->editPending = true;
  h.frame();
  EXPECT_EQ(dir, "E:\\");
  EXPECT_TRUE(changed);
}

TEST(RuntimeTest, ModifiersFollowTheirRules) {
  Harness h;
  float hi = 0, lo = 0;
  h.view = [&](Context& c) {
    // Opacity is clamped to [0, 1]: 1.5 becomes 1 and −1 becomes 0.
    hi = Box(c).Opacity(1.5f).resolve()->extras().ps.opacity;
    lo = Box(c).Opacity(-1).resolve()->extras().ps.opacity;
    // Three values are top, horizontal and bottom, so left copies the second value; two values are
    // vertical and horizontal.
    Element three = Box(c).Padding(1, 2, 3);
    EXPECT_EQ(three.resolve()->ls.pad, (std::array<float, 4>{1, 2, 3, 2}));
    Element two = Box(c).Padding(5, 6);
    EXPECT_EQ(two.resolve()->ls.pad, (std::array<float, 4>{5, 6, 5, 6}));
    // Grow without Basis sets a 0 % basis; an explicit Basis is kept.
    Element g = Box(c).Basis(10).Grow(1);
    EXPECT_EQ(g.resolve()->ls.basis, (length{10, Unit::Px}));
    Element g2 = Box(c).Grow(2);
    EXPECT_EQ(g2.resolve()->ls.basis, (length{0, Unit::Percent}));
    // A default Element ignores modifiers and reports no clicks.
    Element zero;
    EXPECT_TRUE(zero.Padding(3).IsZero());
    EXPECT_FALSE(zero.Clicked());
    Element row = Row(c);
    EXPECT_EQ(row.resolve()->ls.align, Align::Center);
    Element rowStart = Row(c).AlignItems(Align::Start);
    EXPECT_EQ(rowStart.resolve()->ls.align, Align::Start);
    EXPECT_EQ(Box(c).resolve()->ls.shrink, 1);
    EXPECT_EQ(ButtonBase(c).resolve()->ls.shrink, 0);
    // A tooltip on Text also becomes its description.
    Element t = Text(c, "x").Tooltip("tip");
    EXPECT_EQ(t.resolve()->extras().description, "tip");
  };
  h.frame();
  h.view = [&](Context& c) {
    // A five-value Padding leaves all four sides at zero, even after a valid call, and a two-value
    // Radius leaves the earlier radii unchanged.
    Element p = Box(c).Padding(1, 2, 3, 4).Padding(1, 2, 3, 4, 5);
    EXPECT_EQ(p.resolve()->ls.pad, (std::array<float, 4>{0, 0, 0, 0}));
    Element r = Box(c).Radius(3).Radius(1, 2);
    EXPECT_EQ(r.resolve()->extras().ps.radii, (std::array<float, 4>{3, 3, 3, 3}));
  };
  h.frame();
  EXPECT_EQ(hi, 1);
  EXPECT_EQ(lo, 0);
}

TEST(RuntimeTest, StaleElementPanicsWithBothPassNumbers) {
  EXPECT_DEATH(
      {
        Harness h;
        Element kept;
        int frames = 0;
        h.view = [&](Context& c) {
          if (frames++ == 0) {
            kept = Box(c);
          } else {
            // An element kept from frame 1's pass and used in frame 2 panics, naming both pass
            // numbers.
            kept.Padding(1);
          }
        };
        h.frame();
        h.frame();
      },
      "ui: element from pass 1 used in pass 2; keep a ui.Handle instead");
}

TEST(RuntimeTest, ConstructionRulesPanic) {
  EXPECT_DEATH(
      {
        Harness h;
        Box(h.rt->ctx);
      },
      "ui: element created outside of a view function");
  // The parentheses in the expected message are escaped because EXPECT_DEATH treats it as a
  // regular expression.
  EXPECT_DEATH(
      {
        Harness h;
        h.view = [&](Context& c) { Text(c, "a").Children([&] { Box(c); }); };
        h.frame();
      },
      "ui: only text elements \\(Text, Link, RichText\\) go inside a text");
}

TEST(RuntimeTest, HandleBindsFocusAcrossFrames) {
  Harness h;
  Handle dir;
  std::string text;
  bool focusedInView = false;
  h.view = [&](Context& c) {
    TextInputBase(c, &text).Bind(&dir);
    focusedInView = c.Focused(dir);
  };
  // Focus is requested before the first build; afterPass applies it once the handle is bound to a
  // built input.
  dir.Focus();
  h.frame();
  EXPECT_TRUE(dir.Focused(h.rt->ctx));
  h.frame();
  EXPECT_TRUE(focusedInView);
  // Losing window focus makes Focused false even though the element keeps focus.
  h.rt->windowFocused = false;
  EXPECT_FALSE(dir.Focused(h.rt->ctx));
}

TEST(RuntimeTest, HandleBoundToTwoControlsPanics) {
  EXPECT_DEATH(
      {
        Harness h;
        Handle one;
        h.view = [&](Context& c) {
          Box(c).Bind(&one);
          Box(c).Bind(&one);
        };
        h.frame();
      },
      "ui: Handle bound to two controls in one build");
}

TEST(RuntimeTest, AfterArmsTheWakeUpTimer) {
  Harness h;
  h.view = [&](Context& c) {
    c.After(5 * Millisecond);
    // The earliest of the two wake requests wins: clock + 2 ms.
    c.After(2 * Millisecond);
  };
  h.frame();
  EXPECT_EQ(h.host.afterAt, h.host.clock + 2 * Millisecond);
}

TEST(RuntimeTest, OccludedWindowHoldsFramesUntilShown) {
  Harness h;
  int builds = 0;
  h.view = [&](Context&) { ++builds; };
  h.frame();
  h.host.isOccluded = true;
  h.rt->animationFrameRate(60);  // something wants frames
  // While occluded, the frame is held without building, even though a repaint rate was asked for.
  h.frame();
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(h.rt->held);
  h.host.frameRequested = false;
  h.rt->shownEvent();
  EXPECT_TRUE(h.host.frameRequested);
  h.host.isOccluded = false;
  h.frame();
  EXPECT_EQ(builds, 2);
  EXPECT_FALSE(h.rt->held);
}

TEST(RuntimeTest, ServicesOutliveTheRuntimeSafely) {
  Services s;
  {
    Harness h;
    s = h.rt->ctx.services();
    s.Invalidate();
    EXPECT_EQ(h.host.invalidations.load(), 1);
  }
  // The runtime cleared services->rt when it was destroyed, so this Invalidate reaches no engine.
  s.Invalidate();  // the runtime is gone: nothing happens
}

TEST(RuntimeTest, ThemeFollowsAppearanceAndSetTheme) {
  Harness h;
  std::shared_ptr<const Theme> seen;
  Color rootBackground;
  h.view = [&](Context& c) {
    seen = c.CurrentTheme();
    rootBackground = h.rt->build.root->extras().ps.background;
  };
  h.host.dark = true;
  h.host.prefs.TextScale = 1.25f;
  h.frame();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->Dark);
  // The text-scale preference is applied to the theme's FontSize.
  EXPECT_EQ(seen->FontSize, 17.5f);
  EXPECT_EQ(rootBackground, Hex("#18181b"));
  auto custom = std::make_shared<Theme>(*LightTheme());
  custom->Background = Hex("#f0f");
  h.view = [&](Context& c) {
    // SetTheme inside the view also changes the root background, which the test reads after the
    // call.
    c.SetTheme(custom);
    seen = c.CurrentTheme();
    rootBackground = h.rt->build.root->extras().ps.background;
  };
  h.frame();
  EXPECT_EQ(seen, custom);
  EXPECT_EQ(rootBackground, Hex("#f0f"));
}

TEST(RuntimeTest, ThemeOverrideHoldsForTheChildrenOnly) {
  Harness h;
  std::shared_ptr<const Theme> dark = DarkTheme(), inside, after, custom;
  std::shared_ptr<Theme> replaced = LightTheme();
  replaced->FontSize = 17;
  bool replace = false;
  uint64_t text = 0;
  h.view = [&](Context& c) {
    Box(c).ThemeOverride(dark).Children([&] {
      inside = c.CurrentTheme();
      text = Text(c, "x").id();
      // SetTheme inside an override sets the window theme, which is still in effect after the
      // override ends.
      if (replace) c.SetTheme(replaced);
    });
    after = c.CurrentTheme();
  };
  h.frame();
  EXPECT_EQ(inside, dark);
  EXPECT_NE(after, dark);
  EXPECT_EQ(h.stateOf(text)->n->ts.color, dark->Text);
  // A window theme set inside is kept after the override ends.
  replace = true;
  h.frame();
  EXPECT_EQ(inside, dark);
  EXPECT_EQ(after, replaced);
}

}  // namespace
}  // namespace weft::ui
