#include "weft/internal/text/layout_cache.h"

#include <atomic>
#include <thread>

#include "weft/internal/text/test_util.h"

namespace weft::text {
namespace {

// A synthetic layout whose size estimate is about `bytes`.
std::shared_ptr<Layout> sized(const std::string& text, size_t bytes) {
  auto l = std::make_shared<Layout>();
  l->Params.Text = text;
  l->Runes.reserve(bytes / 4);
  l->Lines.emplace_back();
  return l;
}

TEST(LayoutCacheTest, Estimate) {
  Layout l;
  l.Params.Text = "abcd";
  l.Params.Style.Family = "ab";
  l.Runes = U"abcd";
  l.Runes.shrink_to_fit();
  l.Lines.resize(2);
  l.Lines[0].End = 2;
  l.Lines[0].Glyphs.reserve(2);
  l.Lines[1].Start = 2;
  l.Lines[1].End = 4;
  l.Lines[1].Glyphs.reserve(3);
  size_t want = 6 + 4 * l.Runes.capacity() + 8 * 4 + 616 + 160 +
                (56 * l.Lines[0].Glyphs.capacity() + 72 * 2 + 72) +
                (56 * l.Lines[1].Glyphs.capacity() + 72 * 2 + 72);
  EXPECT_GE(l.Lines[1].Glyphs.capacity(), 3u);
  EXPECT_EQ(LayoutCache::Estimate(l), want);
}

TEST(LayoutCacheTest, AdmissionAndEviction) {
  constexpr size_t MiB = 1 << 20;
  LayoutCache c;
  // Larger than 32 MiB: never cached.
  EXPECT_FALSE(c.Put(sized("huge", 33 * MiB), 0));
  EXPECT_EQ(c.Entries(), 0u);

  // Seven 7 MiB layouts used in frame 0 (49 MiB: below 64, but over 8 MiB, so
  // they stay only while recently used).
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.Put(sized("s" + std::to_string(i), 7 * MiB), 0));
  EXPECT_EQ(c.Entries(), 7u);
  // A 9 MiB layout in frame 3 would need room held by recently used entries.
  EXPECT_FALSE(c.Put(sized("big", 20 * MiB), 3));
  EXPECT_EQ(c.Entries(), 7u);
  // Touch one entry in frame 20; the others are stale by then.
  ASSERT_NE(c.Find(sized("s3", 0)->Params, 20), nullptr);
  EXPECT_TRUE(c.Put(sized("big", 20 * MiB), 20));
  // Stale entries went while the total exceeded 8 MiB; s3 (recent) stays.
  EXPECT_NE(c.Find(sized("s3", 0)->Params, 20), nullptr);
  EXPECT_NE(c.Find(sized("big", 0)->Params, 20), nullptr);
  EXPECT_EQ(c.Find(sized("s0", 0)->Params, 20), nullptr);
  EXPECT_LE(c.Bytes(), LayoutCache::kMaxTotal);
}

TEST(LayoutCacheTest, EntryLimit) {
  LayoutCache c;
  for (int i = 0; i < 4100; ++i) c.Put(sized(std::to_string(i), 100), 0);
  EXPECT_EQ(c.Entries(), LayoutCache::kMaxEntries);
  // The least recently used went first.
  EXPECT_EQ(c.Find(sized("0", 0)->Params, 0), nullptr);
  EXPECT_NE(c.Find(sized("4099", 0)->Params, 0), nullptr);
}

using SystemCacheTest = TextTest;

TEST_F(SystemCacheTest, ExactRequestsHit) {
  auto p = P("立即安装");
  auto a = L(p);
  EXPECT_EQ(L(p), a);
  EXPECT_EQ(sys->LayoutsMade(), 1u);
  p.Style.Weight = 700;
  EXPECT_NE(L(p), a);
  EXPECT_EQ(sys->CachedLayouts(), 2u);
}

TEST_F(SystemCacheTest, GlyphsGoToTheAtlasOnce) {
  auto l = L(P("aba"));
  std::vector<scene::Glyph> out;
  EXPECT_EQ(sys->GlyphRun(out, *l, 0, 0.5f, 20, 1, {0, 0, 0, 255}), 3u);
  EXPECT_EQ(eng->GlyphCalls(), 2);  // "a" twice, one image
  EXPECT_EQ(out[0].U, out[2].U);
  EXPECT_EQ(out[0].W, 3);
  EXPECT_FLOAT_EQ(out[0].X, 1);  // floor(0.5) + the bitmap's left offset
  EXPECT_FLOAT_EQ(out[0].Y, 28 - 7);
  // The pixels are in the mask atlas.
  const scene::Atlas* mask = sys->MaskAtlas();
  EXPECT_EQ(mask->Pix[size_t(out[0].V) * mask->W + out[0].U], 255);
  // A different sub-pixel position is another image.
  sys->GlyphRun(out, *l, 0, 0.75f, 20, 1, {0, 0, 0, 255});
  EXPECT_EQ(eng->GlyphCalls(), 4);
}

TEST_F(SystemCacheTest, FullAtlasUsesTransientShelfThenMakesRoom) {
  // Boxes of 98 × 140 pixels: one shelf of the 256 × 256 mask atlas holds two.
  std::string text;
  for (char32_t c = U'A'; c < U'A' + 6; ++c) base::AppendUtf8(text, c);
  auto p = P(text);
  p.Style.Size = 200;
  auto l = L(p);
  sys->BeginFrame();
  std::vector<scene::Glyph> out;
  sys->GlyphRun(out, *l, 0, 0, 0, 1, {0, 0, 0, 255});
  EXPECT_TRUE(sys->Full());
  EXPECT_TRUE(sys->MaskFull());
  EXPECT_LT(out.size(), 6u);  // what fitted, plus what the transient shelf took
  EXPECT_GE(out.size(), 2u);
  sys->MakeRoom();
  EXPECT_FALSE(sys->Full());
  EXPECT_GE(sys->MaskAtlas()->W, 512);
  sys->EndFrame();
  sys->BeginFrame();
  out.clear();
  sys->GlyphRun(out, *l, 0, 0, 0, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 6u);
  EXPECT_FALSE(sys->Full());
  EXPECT_EQ(sys->TransientUses(), 0);
}

TEST_F(SystemCacheTest, ColourAtlasGrowsOnFirstUse) {
  sys->SetFontRendering({.Antialias = "subpixel"});
  auto l = L(P("a"));
  std::vector<scene::Glyph> out;
  sys->GlyphRun(out, *l, 0, 0, 0, 2, {0, 0, 0, 255});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].Subpixel);
  EXPECT_GE(sys->ColorAtlas()->W, 9);
  EXPECT_TRUE(sys->Shares(sys->ColorAtlas()));
}

}  // namespace
}  // namespace weft::text

namespace weft::text {
namespace {

// Windows share one system: layouts and glyph runs from several threads.
TEST_F(SystemCacheTest, SharedAcrossThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> lines{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto l = sys->LayoutFrom(nullptr, P("安装 " + std::to_string(i % 50), 40 + t));
        std::vector<scene::Glyph> out;
        sys->GlyphRun(out, *l, 0, 0, 0, 1, {0, 0, 0, 255});
        lines += static_cast<int>(l->Lines.size());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GE(lines.load(), 800);
  EXPECT_LE(sys->CachedLayouts(), 200u);
}

}  // namespace
}  // namespace weft::text
