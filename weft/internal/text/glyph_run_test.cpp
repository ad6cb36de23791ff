// Rendering settings, whole-run images and the frame marks of the glyph
// caches, over the stub engine.
#include <map>

#include "weft/internal/text/test_util.h"

namespace weft::text {
namespace {

TEST(RenderModeTest, ResolvesTheSettingsTexts) {
  struct {
    FontRendering in;
    RenderMode want;
  } cases[] = {
      {{}, {}},
      {{"grayscale", "rgb", ""}, {}},
      {{"subpixel", "", ""}, {Antialias::kSubpixel, false, Hinting::kDefault}},
      {{"subpixel", "rgb", "slight"}, {Antialias::kSubpixel, false, Hinting::kDefault}},
      {{"SubPixel", "BGR", "full"}, {Antialias::kSubpixel, true, Hinting::kFull}},
      // Vertical stripes and unknown geometries: grey-scale.
      {{"subpixel", "vrgb", ""}, {}},
      {{"subpixel", "pentile", "none"}, {Antialias::kGray, false, Hinting::kNone}},
      {{"none", "bgr", ""}, {Antialias::kNone, false, Hinting::kDefault}},
      {{"fancy", "", "medium"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveRenderMode(c.in), c.want)
        << c.in.Antialias << "/" << c.in.PixelGeometry << "/" << c.in.Hinting;
  }
  // The window's texts win; empty ones come from the system.
  EXPECT_EQ(MergeRendering({"grayscale", "", ""}, {"subpixel", "bgr", "full"}),
            (FontRendering{"grayscale", "bgr", "full"}));
}

using GlyphRunTest = TextTest;

// A grey canvas with every glyph image's pixels (coverage; sub-pixel images
// by their first channel) placed where the scene would draw them.
std::map<std::pair<int, int>, int> canvas(const std::vector<scene::Glyph>& glyphs, System& sys) {
  std::map<std::pair<int, int>, int> px;
  for (const scene::Glyph& g : glyphs) {
    const scene::Atlas& a = g.Colored || g.Subpixel ? *sys.ColorAtlas() : *sys.MaskAtlas();
    for (int y = 0; y < g.VH; ++y) {
      for (int x = 0; x < g.UW; ++x) {
        int v = a.Pix[(size_t(g.V + y) * a.W + g.U + x) * a.BPP];
        if (v) px[{int(g.X) + x, int(g.Y) + y}] = std::max(px[{int(g.X) + x, int(g.Y) + y}], v);
      }
    }
  }
  return px;
}

TEST_F(GlyphRunTest, SystemSettingsFillInTheWindows) {
  eng->SetSystemRendering({"subpixel", "bgr", ""});
  uint64_t gen = sys->Generation();
  sys->SetFontRendering({});  // the window says nothing: the system's settings
  EXPECT_EQ(sys->Rendering(), (RenderMode{Antialias::kSubpixel, true, Hinting::kDefault}));
  EXPECT_GT(sys->Generation(), gen);
  auto l = L(P("a"));
  std::vector<scene::Glyph> out;
  sys->GlyphRun(out, *l, 0, 0, 20, 1, {0, 0, 0, 255});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].Subpixel);
  const uint8_t* p =
      &sys->ColorAtlas()->Pix[(size_t(out[0].V) * sys->ColorAtlas()->W + out[0].U) * 4];
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{85, 170, 255}));

  // The window's own setting overrides; unchanged settings change nothing.
  sys->SetFontRendering({.Antialias = "grayscale"});
  EXPECT_EQ(sys->Rendering().Antialias, Antialias::kGray);
  gen = sys->Generation();
  sys->SetFontRendering({.Antialias = "grayscale"});
  EXPECT_EQ(sys->Generation(), gen);
  // A system change is seen when the window passes its settings again.
  eng->SetSystemRendering({"none", "", ""});
  sys->SetFontRendering({});
  EXPECT_EQ(sys->Rendering().Antialias, Antialias::kNone);
}

TEST_F(GlyphRunTest, JoinedRunsDrawLikeSingleGlyphs) {
  auto p = P("Lumio 安装 abc");
  auto l = L(p);
  std::vector<scene::Glyph> single, joined;
  sys->GlyphRun(single, *l, 0, 3.3f, 20, 1.5f, {0, 0, 0, 255});
  eng->SetJoin(true);
  ASSERT_TRUE(sys->JoinsGlyphs());
  sys->GlyphRun(joined, *l, 0, 3.3f, 20, 1.5f, {0, 0, 0, 255});
  EXPECT_EQ(joined.size(), 1u);  // one font, one run image
  EXPECT_EQ(eng->RunCalls(), 1);
  EXPECT_GT(canvas(single, *sys).size(), 200u);
  EXPECT_EQ(canvas(joined, *sys), canvas(single, *sys));
  // Drawn again (here or elsewhere at the same sub-pixel offset): cached.
  joined.clear();
  sys->GlyphRun(joined, *l, 0, 103.3f, 50, 1.5f, {0, 0, 0, 255});
  EXPECT_EQ(eng->RunCalls(), 1);
  EXPECT_EQ(sys->CachedGlyphRuns(), 1u);
}

TEST_F(GlyphRunTest, RunsBreakAtFontChangesAndLength) {
  eng->SetJoin(true);
  // A span in another size splits the line into three runs.
  auto p = P("aaaa bbbb cccc");
  Span big;
  big.End = 9;
  Span rest = big;
  rest.End = 14;
  big.Size = 20;
  std::vector<Span> spans = {Span{.End = 5}, big, rest};
  p.Spans = EncodeSpans(spans);
  auto l = L(p);
  std::vector<scene::Glyph> out;
  sys->GlyphRun(out, *l, 0, 0, 30, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 3u);
  // A long line is drawn in pieces of at most 24 glyphs.
  auto longLine = L(P(std::string(60, 'x')));
  out.clear();
  sys->GlyphRun(out, *longLine, 0, 0, 30, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 3u);
  // A single glyph needs no run image.
  auto one = L(P("x"));
  out.clear();
  int runs = eng->RunCalls();
  sys->GlyphRun(out, *one, 0, 0, 30, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(eng->RunCalls(), runs);
}

TEST_F(GlyphRunTest, MakeRoomAfterEndFrameKeepsTheLastDrawnFrame) {
  // Boxes of 98 × 140 pixels: the 256 × 256 mask atlas holds two of them and
  // has no room left for a transient shelf.
  auto big = [&](std::string text) {
    auto p = P(std::move(text));
    p.Style.Size = 200;
    return L(p);
  };
  auto draw = [&](const Layout& l) {
    std::vector<scene::Glyph> out;
    sys->GlyphRun(out, l, 0, 0, 200, 1, {0, 0, 0, 255});
    return out.size();
  };
  sys->BeginFrame();
  EXPECT_EQ(draw(*big("AB")), 2u);
  sys->EndFrame();
  sys->BeginFrame();
  EXPECT_EQ(draw(*big("BCD")), 1u);  // B is cached; C and D find no room
  ASSERT_TRUE(sys->MaskFull());
  sys->EndFrame();  // the host may end the frame before making room
  sys->MakeRoom();
  EXPECT_FALSE(sys->Full());
  // B, used by the frame just drawn, stayed; A went.
  sys->BeginFrame();
  int calls = eng->GlyphCalls();
  EXPECT_EQ(draw(*big("BCD")), 3u);
  EXPECT_EQ(eng->GlyphCalls() - calls, 2);
  calls = eng->GlyphCalls();
  EXPECT_EQ(draw(*big("A")), 1u);
  EXPECT_EQ(eng->GlyphCalls() - calls, 1);
}

TEST_F(GlyphRunTest, AGlyphWithoutRoomIsRasterisedOncePerFrame) {
  auto p = P("ABCCCC");
  p.Style.Size = 200;
  auto l = L(p);
  sys->BeginFrame();
  std::vector<scene::Glyph> out;
  sys->GlyphRun(out, *l, 0, 0, 200, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 2u);  // A and B fill the atlas
  EXPECT_EQ(eng->GlyphCalls(), 3);
  // The next frame tries again (still no room: the atlas was not reorganised).
  sys->EndFrame();
  sys->BeginFrame();
  sys->GlyphRun(out, *l, 0, 0, 200, 1, {0, 0, 0, 255});
  EXPECT_EQ(eng->GlyphCalls(), 4);
  // Room made, the frame painted again: C is drawn, four times, from one image.
  sys->MakeRoom();
  out.clear();
  sys->GlyphRun(out, *l, 0, 0, 200, 1, {0, 0, 0, 255});
  EXPECT_EQ(out.size(), 6u);
  EXPECT_EQ(eng->GlyphCalls(), 5);
}

TEST_F(GlyphRunTest, UseMarksLastSevenFrames) {
  auto l = L(P("ab"));
  for (int f = 0; f < 12; ++f) {
    sys->BeginFrame();
    std::vector<scene::Glyph> out;
    if (f % 2 == 0) sys->GlyphRun(out, *l, 0, 0, 20, 1, {0, 0, 0, 255});
    sys->EndFrame();
  }
  // Frame 12 has begun: marks of frames 5..11 are kept, of those with use.
  EXPECT_EQ(sys->Frame(), 12u);
  EXPECT_EQ(sys->MarkedFrames(), (std::vector<uint64_t>{6, 8, 10}));
}

}  // namespace
}  // namespace weft::text

namespace weft::text {
namespace {

TEST_F(GlyphRunTest, PathMasksShareTheMaskAtlas) {
  int draws = 0;
  auto disc = [&](uint8_t* pix, int stride) {
    ++draws;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x)
        pix[y * stride + x] = (x - 15) * (x - 15) + (y - 10) * (y - 10) < 81 ? 255 : 0;
    }
  };
  sys->BeginFrame();
  GlyphImage m = sys->Mask(42, 30, 20, disc);
  ASSERT_TRUE(m.OK);
  EXPECT_FALSE(m.Colored);
  EXPECT_EQ(m.W, 30);
  EXPECT_EQ(m.H, 20);
  const scene::Atlas& a = *sys->MaskAtlas();
  EXPECT_EQ(a.Pix[size_t(m.Y + 10) * a.W + m.X + 15], 255);
  EXPECT_EQ(a.Pix[size_t(m.Y) * a.W + m.X], 0);
  // The same key in a later frame: no drawing.
  sys->EndFrame();
  sys->BeginFrame();
  EXPECT_EQ(sys->Mask(42, 30, 20, disc).X, m.X);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(sys->CachedMasks(), 1u);
  // Forgotten, or never placeable: drawn again / not drawn.
  sys->ForgetMask(42);
  EXPECT_TRUE(sys->Mask(42, 30, 20, disc).OK);
  EXPECT_EQ(draws, 2);
  EXPECT_FALSE(sys->Mask(7, scene::Atlas::kMaxSide, 10, disc).OK);
  EXPECT_EQ(draws, 2);
}

TEST_F(GlyphRunTest, MasksAndGlyphsMakeRoomTogether) {
  auto fill = [](uint8_t* pix, int stride) {
    for (int y = 0; y < 120; ++y) std::fill(pix + y * stride, pix + y * stride + 120, 200);
  };
  sys->BeginFrame();
  int placed = 0;
  for (uint64_t k = 1; k <= 6; ++k) placed += sys->Mask(k, 120, 120, fill).OK;
  EXPECT_LT(placed, 6);
  EXPECT_TRUE(sys->MaskFull());
  sys->MakeRoom();
  sys->EndFrame();
  sys->BeginFrame();
  for (uint64_t k = 1; k <= 6; ++k) EXPECT_TRUE(sys->Mask(k, 120, 120, fill).OK) << k;
  EXPECT_FALSE(sys->Full());
}

}  // namespace
}  // namespace weft::text
