#include "weft/internal/scene/atlas.h"

#include <gtest/gtest.h>

namespace weft::scene {
namespace {

TEST(Atlas, ShelfHeightsAndSharing) {
  Atlas a(1, 256, 256);
  Atlas::Allocation first = a.alloc(false, 20, 10);
  ASSERT_TRUE(first.ok);
  ASSERT_EQ(a.Shelves().size(), 1u);
  EXPECT_EQ(a.Shelves()[0].h, 12);  // 11 rounded up to a multiple of 4
  // Height 7 may share a 12-high shelf (7 + 2 + 3 = 12) ...
  Atlas::Allocation seven = a.alloc(false, 5, 7);
  ASSERT_TRUE(seven.ok);
  EXPECT_EQ(seven.y, 0);
  EXPECT_EQ(seven.x, 21);
  EXPECT_EQ(a.Shelves().size(), 1u);
  // ... height 6 may not (6 + 1 + 3 = 10 < 12).
  Atlas::Allocation six = a.alloc(false, 5, 6);
  ASSERT_TRUE(six.ok);
  EXPECT_EQ(a.Shelves().size(), 2u);
  EXPECT_EQ(six.y, 12);
  // Transient shelves grow from the top.
  Atlas::Allocation t = a.alloc(true, 5, 10);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.y, 256 - 12);
  EXPECT_FALSE(a.alloc(false, 256, 5).ok);  // needs 257 with the gutter
}

TEST(Atlas, GrowDoublesUpToTheLimit) {
  Atlas a(1, 2048, 2048);
  a.alloc(false, 4, 4);
  uint8_t px[16];
  std::fill(px, px + 16, 200);
  a.Put(0, 0, 4, 4, px, 4);
  uint64_t gen = a.Gen();
  ASSERT_TRUE(a.Grow());
  EXPECT_EQ(a.W, 4096);
  EXPECT_EQ(a.H, 4096);
  EXPECT_NE(a.Gen(), gen);
  EXPECT_EQ(a.Pix[3 * 4096 + 3], 200);  // normal shelves keep their pixels
  EXPECT_FALSE(a.Grow());
}

TEST(Atlas, PutClearsGutterAndLogsChanges) {
  Atlas a(1, 16, 16);
  std::fill(a.Pix.begin(), a.Pix.end(), 9);
  uint8_t px[4] = {1, 2, 3, 4};
  uint64_t v0 = a.Version();
  a.Put(2, 3, 2, 2, px, 2);
  EXPECT_EQ(a.Pix[3 * 16 + 2], 1);
  EXPECT_EQ(a.Pix[4 * 16 + 3], 4);
  EXPECT_EQ(a.Pix[3 * 16 + 4], 0);  // gutter right
  EXPECT_EQ(a.Pix[5 * 16 + 4], 0);  // gutter below, including the corner
  EXPECT_EQ(a.Pix[5 * 16 + 5], 9);
  Atlas::ChangeSet cs = a.Changes(a.Gen(), v0);
  ASSERT_FALSE(cs.all);
  ASSERT_EQ(cs.rects.size(), 1u);
  EXPECT_EQ(cs.rects[0], (IRect{2, 3, 5, 6}));
  EXPECT_TRUE(a.Changes(a.Gen(), a.Version()).rects.empty());
  EXPECT_TRUE(a.Changes(a.Gen() + 1, a.Version()).all);
  EXPECT_TRUE(a.ChangedSince(v0, IRect{4, 5, 6, 6}));
  EXPECT_FALSE(a.ChangedSince(v0, IRect{6, 6, 8, 8}));
}

TEST(Atlas, ChangesCollapseAndLogIsBounded) {
  Atlas a(1, 64, 64);
  uint8_t px[1] = {1};
  uint64_t v0 = a.Version();
  for (int i = 0; i < 33; i++) a.Put(i, 0, 1, 1, px, 1);
  Atlas::ChangeSet cs = a.Changes(a.Gen(), v0);
  ASSERT_EQ(cs.rects.size(), 1u);
  EXPECT_EQ(cs.rects[0], (IRect{0, 0, 34, 2}));
  for (int i = 0; i < 600; i++) a.Put(0, 0, 1, 1, px, 1);
  EXPECT_LE(a.Log().size(), Atlas::kLogMax);
  EXPECT_TRUE(a.Changes(a.Gen(), v0).all);  // the log no longer reaches back
}

TEST(Atlas, RepackMovesPixelsTallestFirst) {
  Atlas a(1, 32, 32);
  uint8_t small[4] = {5, 5, 5, 5};
  uint8_t tall[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  a.Put(10, 10, 2, 2, small, 2);
  a.Put(20, 20, 2, 4, tall, 2);
  IRect live[2] = {{10, 10, 12, 12}, {20, 20, 22, 24}};
  Atlas::RepackResult r = a.Repack(live);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rects[1], (IRect{0, 0, 2, 4}));
  // The 8-high shelf of the tall item is too high for a 2-high one (2 + 0 + 3 < 8).
  EXPECT_EQ(r.rects[0], (IRect{0, 8, 2, 10}));
  EXPECT_EQ(a.Pix[0], 7);
  EXPECT_EQ(a.Pix[8 * 32], 5);
  EXPECT_EQ(a.Pix[20 * 32 + 20], 0);  // the rest is cleared
  IRect huge[1] = {{0, 0, 40, 1}};
  uint64_t gen = a.Gen();
  EXPECT_FALSE(a.Repack(huge).ok);
  EXPECT_EQ(a.Gen(), gen);
}

}  // namespace
}  // namespace weft::scene
