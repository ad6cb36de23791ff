#include "weft/internal/text/test_util.h"

namespace weft::text {
namespace {

using CaretTest = TextTest;
constexpr auto kDown = Affinity::kDownstream;
constexpr auto kUp = Affinity::kUpstream;

TEST_F(CaretTest, StopsOverClustersAndAstralCharacters) {
  // a, an emoji outside the BMP (one rune, a surrogate pair in UTF-16), e with
  // a combining accent, b.
  auto l = L(P("a\U0001F600e\u0301b"));
  ASSERT_EQ(l->Runes.size(), 5u);
  std::vector<float> want = {0, 5, 15, 15, 20, 25};  // index 3 is inside "é"
  for (int32_t i = 0; i <= 5; ++i) {
    EXPECT_FLOAT_EQ(l->CaretAt(i, kDown).X, want[i]) << i;
  }
  EXPECT_FLOAT_EQ(l->CaretAt(0, kDown).H, 10);
  struct Move {
    int32_t from;
    int dir;
    int32_t to;
  } moves[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 4}, {4, -1, 2}, {2, -1, 1}, {5, 1, 5}, {0, -1, 0}};
  for (const auto& m : moves) {
    EXPECT_EQ(l->MoveCaret({m.from, kDown}, m.dir, false, false).Index, m.to) << m.from;
  }
  // Hits snap to the nearest stop, never inside a cluster.
  EXPECT_EQ(l->PositionAt(16, 5).Index, 2);
  EXPECT_EQ(l->PositionAt(18, 5).Index, 4);
  EXPECT_EQ(l->PositionAt(-3, 5).Index, 0);
  EXPECT_EQ(l->PositionAt(99, 5).Index, 5);
}

TEST_F(CaretTest, SoftWrapAffinity) {
  auto l = L(P("aaa bbb", 20));
  ASSERT_EQ(l->Lines.size(), 2u);
  ASSERT_EQ(l->Lines[1].Start, 4);
  // Index 4 ends line 0 (upstream) and starts line 1 (downstream).
  Rect up = l->CaretAt(4, kUp), down = l->CaretAt(4, kDown);
  EXPECT_FLOAT_EQ(up.Y, 0);
  EXPECT_FLOAT_EQ(up.X, 20);
  EXPECT_FLOAT_EQ(down.Y, 10);
  EXPECT_FLOAT_EQ(down.X, 0);
  // Clicking right of the first line lands at its end, upstream.
  EXPECT_EQ(l->PositionAt(50, 2), (CaretPosition{4, kUp}));
  EXPECT_EQ(l->PositionAt(0, 12), (CaretPosition{4, kDown}));
  // A hard break keeps the caret before the line feed on its line.
  l = L(P("ab\ncd"));
  EXPECT_EQ(l->PositionAt(50, 2), (CaretPosition{2, kDown}));
  EXPECT_FLOAT_EQ(l->CaretAt(2, kDown).Y, 0);
  EXPECT_FLOAT_EQ(l->CaretAt(3, kDown).Y, 10);
}

TEST_F(CaretTest, Selection) {
  auto l = L(P("aaa bbb", 20));
  auto r = l->SelectionRanges(1, 6);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Rect{5, 0, 15, 10}));  // "aa " (the hanging space included)
  EXPECT_EQ(r[1], (Rect{0, 10, 10, 10}));
  EXPECT_EQ(l->SelectionRanges(6, 1), r);
  EXPECT_TRUE(l->SelectionRanges(2, 2).empty());
  // Inside a cluster the selection covers the whole cluster.
  l = L(P("xe\u0301y"));
  r = l->SelectionRanges(1, 3);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (Rect{5, 0, 5, 10}));
}

TEST_F(CaretTest, RightToLeft) {
  // Hebrew alef bet gimel: the caret at index 0 is at the right edge.
  auto p = P("\u05D0\u05D1\u05D2", 100);
  auto l = L(p);
  ASSERT_TRUE(l->Lines[0].RTL);
  EXPECT_FLOAT_EQ(l->CaretAt(0, kDown).X, 100);
  EXPECT_FLOAT_EQ(l->CaretAt(3, kDown).X, 85);
  // Visual movement to the right goes backward in the text.
  EXPECT_EQ(l->MoveCaret({2, kDown}, +1, false, true).Index, 1);
  EXPECT_EQ(l->MoveCaret({2, kDown}, -1, false, true).Index, 3);
  EXPECT_EQ(l->PositionAt(99, 5).Index, 0);
}

TEST_F(CaretTest, MixedDirection) {
  // "ab" then Hebrew "אב" in a left-to-right line: shown as a b ב א.
  auto l = L(P("ab \u05D0\u05D1"));
  const Line& ln = l->Lines[0];
  EXPECT_FALSE(ln.RTL);
  EXPECT_EQ(Shown(*l, 0), "ab \u05D1\u05D0");
  // Boundary 3 (before alef): downstream at alef's right edge... its leading
  // edge is on the right (x 25); upstream, after the space, at x 15.
  EXPECT_FLOAT_EQ(l->CaretAt(3, kDown).X, 25);
  EXPECT_FLOAT_EQ(l->CaretAt(3, kUp).X, 15);
  EXPECT_FLOAT_EQ(l->CaretAt(4, kDown).X, 20);
  ASSERT_FALSE(ln.Visual.empty());
  // Moving right visually from x 15 reaches the stop between bet and alef.
  CaretPosition p = l->MoveCaret({3, kUp}, +1, false, true);
  EXPECT_FLOAT_EQ(l->Caret(p).X, 20);
  // The selection of the Hebrew word is one box.
  auto r = l->SelectionRanges(3, 5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (Rect{15, 0, 10, 10}));
}

TEST_F(CaretTest, WordMovementAndDecorations) {
  auto l = L(P("hello big world"));
  EXPECT_EQ(l->MoveCaret({0, kDown}, 1, true, false).Index, 5);
  EXPECT_EQ(l->MoveCaret({15, kDown}, -1, true, false).Index, 10);
  auto u = sys->Decorate(*l, 6, 9, false);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_FLOAT_EQ(u[0].X, 30);
  EXPECT_FLOAT_EQ(u[0].W, 15);
  EXPECT_GT(u[0].Y, l->Lines[0].Baseline - 1);
  auto s = sys->Decorate(*l, 6, 9, true);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_LT(s[0].Y, l->Lines[0].Baseline);
}

}  // namespace
}  // namespace weft::text
