/*
 * Checks the cross-frame layout cache by running a test harness through frames and comparing the
 * results. RandomTree builds a seeded random view tree, so the same tree can be built again.
 * layoutOf lays a copy of that tree out in a fresh harness, with caching on or off, and expectSame
 * compares two shown-node lists field by field. Most tests read the layouter's computed and reused
 * counts after a frame to see which boxes were recomputed. The last test checks that a cached
 * second frame matches an uncached layout of the same tree.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// A random tree of rows, columns, texts and boxes, some wrapping.
struct RandomTree {
  // Seeds the mt19937, so equal seeds give equal trees. changes and restyle draw no random
  // numbers, so they alter texts and styles but never the tree's shape or its ids.
  uint32_t seed = 1;
  // The first `changes` texts built get "changed" appended.
  int changes = 0;  // how many texts differ from the seed's
  // Zero leaves styles alone. Otherwise a container is restyled when the number of texts built
  // before it is a multiple of restyle; with restyle 2, that is after 0, 2, 4 … texts.
  int restyle = 0;  // every restyle-th container gets other padding and gap
  void build(Context& c) {
    std::mt19937 rng(seed);
    int textNo = 0;
    std::function<void(int)> level = [&](int depth) {
      int n = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) {
        // r picks the kind: 0–3 a container (only above depth 4; deeper, these values fall through
        // to a text), 4–7 a text, 8 a fixed box, 9 a box with a percentage height.
        uint32_t r = rng() % 10;
        if (depth < 4 && r < 4) {
          // Even r gives a row, odd r a column.
          Element e = (r % 2 == 0) ? Row(c) : Column(c);
          if (rng() % 3 == 0) e.Wrap();
          if (rng() % 4 == 0) e.Gap(static_cast<float>(rng() % 8));
          if (rng() % 4 == 0) e.Padding(static_cast<float>(rng() % 6));
          if (rng() % 5 == 0) e.Justify(static_cast<Align>(rng() % 7));
          if (rng() % 5 == 0) e.AlignItems(static_cast<Align>(rng() % 8));
          if (rng() % 4 == 0) e.Grow(1);
          // What a row's items take from its height: percentages, stretching
          // within bounds, baselines.
          if (rng() % 6 == 0) e.HeightPercent(static_cast<float>(20 + rng() % 60));
          if (rng() % 6 == 0) e.MinHeight(static_cast<float>(rng() % 40)).MaxHeight(60);
          if (rng() % 8 == 0) e.ScrollY();
          // Uses textNo, not rng, so switching restyle on leaves every later random draw
          // unchanged.
          if (restyle != 0 && textNo % restyle == 0) e.Padding(3, 1).GapXY(2, 5);
          e.Children([&] { level(depth + 1); });
        } else if (r < 8) {
          int words = 1 + static_cast<int>(rng() % 5);
          std::string t;
          // Word w is 1–6 copies of the letter 'a'+w plus a space, e.g. "aaa b cc ".
          for (int w = 0; w < words; ++w) t += std::string(1 + rng() % 6, 'a' + w) + " ";
          if (textNo++ < changes) t += "changed";
          Element e = Text(c, t);
          if (rng() % 4 == 0) e.SingleLine();
        } else if (r < 9) {
          Box(c).Size(static_cast<float>(rng() % 50), static_cast<float>(rng() % 30));
        } else {
          Box(c)
              .Width(static_cast<float>(rng() % 40))
              .HeightPercent(static_cast<float>(rng() % 100));
        }
      }
    };
    Column(c).Children([&] { level(0); });
  }
};

// The tree is taken by value and the view lambda captures that copy. The shown nodes are those
// after the last of `frames` frames.
std::vector<HeadlessHost::shownNode> layoutOf(RandomTree tree, bool caching, int width,
                                              int frames) {
  Harness h;
  // With caching off, no record from a previous layout is reusable, so every box is computed.
  h.rt->lay.caching = caching;
  h.host.contentSize = ContentSize{static_cast<float>(width), 600, 1};
  h.view = [&](Context& c) { tree.build(c); };
  for (int i = 0; i < frames; ++i) h.frame();
  return h.shown().nodes;
}

void expectSame(const std::vector<HeadlessHost::shownNode>& a,
                const std::vector<HeadlessHost::shownNode>& b) {
  // Sizes are asserted first so the indexing below stays in range; the index is streamed with each
  // failure.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_FLOAT_EQ(a[i].x, b[i].x) << i;
    EXPECT_FLOAT_EQ(a[i].y, b[i].y) << i;
    EXPECT_FLOAT_EQ(a[i].w, b[i].w) << i;
    EXPECT_FLOAT_EQ(a[i].h, b[i].h) << i;
  }
}

TEST(LayoutCacheTest, UnchangedTreeReusesEveryBox) {
  Harness h;
  RandomTree tree{7};
  h.view = [&](Context& c) { tree.build(c); };
  h.frame();
  const auto first = h.shown().nodes;
  EXPECT_GT(h.rt->lay.computed, 0);
  h.frame();
  // On an unchanged second frame every shown node is reused and none is computed.
  EXPECT_EQ(h.rt->lay.computed, 0);
  EXPECT_EQ(h.rt->lay.reused, static_cast<int64_t>(first.size()));
  expectSame(first, h.shown().nodes);
}

TEST(LayoutCacheTest, ChangingOneTextRelaysOutItsAncestorsOnly) {
  Harness h;
  std::string label = "short";
  uint64_t textId = 0;
  h.view = [&](Context& c) {
    Column(c).Children([&] {
      Row(c).Children([&] {
        Text(c, "left");
        textId = Text(c, label).id();
      });
      for (int i = 0; i < 20; ++i) Row(c).Children([&] { Text(c, "row " + std::to_string(i)); });
    });
  };
  // Two frames first, so the baseline has everything cached before the label changes.
  h.frame();
  h.frame();
  EXPECT_EQ(h.rt->lay.computed, 0);
  label = "much longer";
  h.frame();
  // The text, its row, the column and the root; the siblings are reused.
  EXPECT_EQ(h.rt->lay.computed, 4);
  // The new width follows the label's 11 characters.
  EXPECT_EQ(h.byId(textId)->w, 11 * 14);
}

// The cache compares against what the last layout saw, not against an
// earlier build pass of the same frame.
TEST(LayoutCacheTest, StyleChangedInTheFirstPassOfAFrameIsLaidOut) {
  Harness h;
  float pad = 5;
  uint64_t buttonId = 0;
  h.view = [&](Context& c) {
    Column(c).FontSize(10).AlignItems(Align::Start).Children([&] {
      Element b = ButtonBase(c);
      buttonId = b.id();
      // The click is seen during the build, so the padding changes within the same frame that must
      // lay it out.
      if (b.Clicked()) pad = 10;
      b.Padding(pad).Children([&] { Text(c, "x"); });
    });
  };
  h.frame();
  // Text width 10 for "x" at font size 10, plus 5 of padding on each side.
  EXPECT_FLOAT_EQ(h.byId(buttonId)->w, 10 + 10);
  h.rt->deliverClick(buttonId);
  h.frame();
  // Two build passes in that frame; layout must still compare against the previous frame's layout.
  EXPECT_EQ(h.rt->passesLastFrame, 2);
  EXPECT_FLOAT_EQ(h.byId(buttonId)->w, 10 + 20);
  // Text height 12 plus 10 of padding above and below.
  EXPECT_FLOAT_EQ(h.byId(buttonId)->h, 12 + 20);
}

TEST(LayoutCacheTest, KeyedTextFollowsItsText) {
  Harness h;
  std::string label = "ab";
  uint64_t textId = 0;
  h.view = [&](Context& c) {
    Row(c).FontSize(10).Children([&] { textId = Text(c, label).Key("label").id(); });
  };
  h.frame();
  // At font size 10 each character is 10 wide: "ab" gives 20, "abcd" gives 40.
  EXPECT_FLOAT_EQ(h.byId(textId)->w, 20);
  label = "abcd";
  h.frame();
  EXPECT_FLOAT_EQ(h.byId(textId)->w, 40);
  h.frame();
  // The third frame reuses the text, and the width it copies is the new one.
  EXPECT_EQ(h.rt->lay.computed, 0);
  EXPECT_FLOAT_EQ(h.byId(textId)->w, 40);
}

TEST(LayoutCacheTest, TextGenerationChangeInvalidatesEverything) {
  Harness h;
  RandomTree tree{3};
  h.view = [&](Context& c) { tree.build(c); };
  h.frame();
  // Bumping the measurer's generation makes beginLayout treat every earlier record as stale.
  h.host.measurer.generation++;
  h.host.measurer.Advance = 0.5f;  // fonts changed
  h.frame();
  EXPECT_EQ(h.rt->lay.reused, 0);
  const auto cached = h.shown().nodes;
  Harness fresh;
  fresh.host.measurer.Advance = 0.5f;
  fresh.view = [&](Context& c) { tree.build(c); };
  fresh.frame();
  // The relayout must match a fresh harness that never had a cache.
  expectSame(fresh.shown().nodes, cached);
}

TEST(LayoutCacheTest, CachedLayoutEqualsUncachedLayout) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    // Frame 1 fills the cache, frame 2 changes some texts and reuses the rest.
    Harness h;
    RandomTree tree{seed};
    // Width is 200 + (seed*13 mod 400), in 200..599; seed 40 gives 200 + 120 = 320.
    h.host.contentSize = ContentSize{static_cast<float>(200 + seed * 13 % 400), 600, 1};
    h.view = [&](Context& c) { tree.build(c); };
    h.frame();
    // changes 0–2 texts and restyle 0–3, where 0 means off.
    tree.changes = static_cast<int>(seed % 3);
    tree.restyle = static_cast<int>(seed % 4);
    h.frame();
    // The copy keeps the frame-2 changes, so the uncached single frame builds the same tree.
    RandomTree same = tree;
    auto uncached = layoutOf(same, false, static_cast<int>(h.host.contentSize.W), 1);
    expectSame(h.shown().nodes, uncached);
  }
}

}  // namespace
}  // namespace weft::ui
