// The DirectWrite engine behind the text system, on real fonts (Windows, and
// Wine with its fonts plus Noto CJK).
#include <gtest/gtest.h>

#include <windows.h>

#include <dwrite_3.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/utf.h"
#include "weft/internal/raster/png_io.h"
#include "weft/internal/scene/text_coverage.h"
#include "weft/internal/text/dwrite_engine.h"
#include "weft/internal/text/system.h"

namespace weft::text {
namespace {

// A comma-separated family list with a named face, the generic system-ui and another named face;
// the tests only need some face from it, or the engine's own fallback, to cover both Latin and Han
// text.
constexpr const char* kSetupFamilies = "MiSans, system-ui, Microsoft YaHei UI";

// The fixture's tests share one System, built before the suite's first test and deleted after its
// last, so state set by one test stays for the next, such as the grey-scale rendering
// RunsAreCachedAsOneImage selects and the atlas contents.
class DWriteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sys_ = new System(NewDirectWriteEngine()); }
  static void TearDownTestSuite() {
    delete sys_;
    sys_ = nullptr;
  }
  // Builds layout parameters with the shared family list at the given pixel size; the width
  // defaults to 0, and only the wrapping test passes a limit.
  static Params P(std::string text, float size, float width = 0) {
    Params p;
    p.Text = std::move(text);
    p.Style.Family = kSetupFamilies;
    p.Style.Size = size;
    p.Width = width;
    return p;
  }
  static System* sys_;
};
System* DWriteTest::sys_ = nullptr;

TEST_F(DWriteTest, ChineseUsesAFallbackFaceWithPlausibleMetrics) {
  // An empty family list would mean the engine found no fonts, and every check below would be
  // meaningless.
  ASSERT_FALSE(sys_->Families().empty());
  // A null first argument asks for a fresh layout of a Latin word, a space and four Han characters
  // at 14 px.
  auto l = sys_->LayoutFrom(nullptr, P("Lumio 安装程序", 14));
  ASSERT_EQ(l->Lines.size(), 1u);
  const Line& line = l->Lines[0];
  const Glyph* latin = nullptr;
  const Glyph* han = nullptr;
  // Each glyph's Cluster is a rune index into l->Runes, which is how the 'L' and the first Han
  // glyph are found; glyph ID 0 is a font's missing-glyph slot, so a zero ID means no face covered
  // that rune.
  for (const Glyph& g : line.Glyphs) {
    EXPECT_NE(g.ID, 0u) << "rune " << g.Cluster << " has no glyph";
    if (l->Runes[g.Cluster] == U'L') latin = &g;
    if (l->Runes[g.Cluster] == U'安') han = &g;
  }
  ASSERT_TRUE(latin && han);
  // The primary family has no Han glyphs: they come from a CJK face.
  EXPECT_NE(han->Font, latin->Font);
  // At 14 px a Han glyph must advance between 11.2 and 16.8 px, close to one em, and the Latin 'L'
  // between 4.2 and 12.6 px.
  EXPECT_GT(han->Advance, 14 * 0.8f);
  EXPECT_LT(han->Advance, 14 * 1.2f);
  EXPECT_GT(latin->Advance, 14 * 0.3f);
  EXPECT_LT(latin->Advance, 14 * 0.9f);
  EXPECT_GE(line.Height, 14.0f);
  EXPECT_LE(line.Height, 14 * 2.5f);
  // Baseline is measured down from the line's top, so this requires the part above the baseline to
  // be taller than the part below it.
  EXPECT_GT(line.Baseline, line.Height / 2);
  // Carets come from cluster metrics: one stop per rune, increasing.
  for (int32_t i = line.Start; i < line.End; ++i) {
    // A cluster that shares a caret stop with its neighbour, or runs backwards, fails here.
    EXPECT_LT(l->CaretAt(i, Affinity::kDownstream).X, l->CaretAt(i + 1, Affinity::kDownstream).X);
  }
}

// Uses its own System so that FontsChanged does not disturb the shared one.
TEST(DWriteFonts, ReadsTheInstalledFontsAgainWhenTold) {
  System sys(NewDirectWriteEngine());
  Params p;
  p.Text = "Lumio 安装程序";
  p.Style.Family = kSetupFamilies;
  p.Style.Size = 14;
  auto before = sys.LayoutFrom(nullptr, p);
  const uint64_t g = sys.Generation();
  sys.FontsChanged();
  EXPECT_GT(sys.Generation(), g);
  // Passing the earlier layout in, after the generation rose, must still produce a new layout
  // object rather than hand back the old one.
  auto after = sys.LayoutFrom(before, p);
  ASSERT_NE(after, before);
  // The same fonts are installed, so the text lays out the same; the fonts of
  // the earlier layout can still be read.
  ASSERT_EQ(after->Lines.size(), 1u);
  ASSERT_EQ(after->Lines[0].Glyphs.size(), before->Lines[0].Glyphs.size());
  for (size_t i = 0; i < after->Lines[0].Glyphs.size(); ++i) {
    const Glyph &a = after->Lines[0].Glyphs[i], &b = before->Lines[0].Glyphs[i];
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_FLOAT_EQ(a.Advance, b.Advance);
    // Reads the font of the layout made before the refresh, which must still be alive and report
    // the 14 px it was made with.
    EXPECT_FLOAT_EQ(b.Font->Size, 14);
  }
}

TEST_F(DWriteTest, HanLanguageSelectsRegionalForms) {
  // 骨 and 直 are drawn differently in Japanese and Simplified Chinese.
  auto glyphsFor = [](const char* lang) {
    auto p = P("骨直", 20);
    p.Style.Lang = lang;
    auto l = sys_->LayoutFrom(nullptr, p);
    std::vector<uint32_t> ids;
    for (const Glyph& g : l->Lines.at(0).Glyphs) ids.push_back(g.ID);
    return std::make_pair(ids, l->Lines[0].Glyphs[0].Font);
  };
  auto ja = glyphsFor("ja-JP"), zh = glyphsFor("zh-CN");
  // Either the glyph IDs or the face may change with the language, so the test passes if at least
  // one of them differs.
  EXPECT_TRUE(ja.first != zh.first || ja.second != zh.second);
}

TEST_F(DWriteTest, UnknownFamiliesStillLayOut) {
  auto p = P("安装 Install", 16);
  p.Style.Family = "No Such Family, Another Missing One";
  auto l = sys_->LayoutFrom(nullptr, p);
  ASSERT_EQ(l->Lines.size(), 1u);
  // Neither family exists, so the ten runes at 16 px must come from fallback faces and still span
  // more than 64 px.
  EXPECT_GT(l->Width, 16 * 4);
  // Shaping after its scratch memory was released.
  sys_->ReleaseShaping();
  p.Text = "安装完成";
  auto again = sys_->LayoutFrom(nullptr, p);
  ASSERT_EQ(again->Lines.size(), 1u);
  // Four Han runes must shape into exactly four glyphs after the scratch memory is gone.
  EXPECT_EQ(again->Lines[0].Glyphs.size(), 4u);
}

TEST_F(DWriteTest, WrapsWithinTheWidth) {
  auto l = sys_->LayoutFrom(
      nullptr,
      P("我已阅读并同意用户协议和隐私政策。安装过程中请勿关闭此窗口，以免造成文件损坏。", 14, 150));
  // The 39 full-width runes at about 14 px need over 500 px, so a 150 px width takes at least four
  // lines; the 0.01 tolerance absorbs float rounding.
  ASSERT_GT(l->Lines.size(), 2u);
  for (const Line& line : l->Lines) EXPECT_LE(line.Width, 150.01f);
  auto p = P("C:\\Users\\demo\\AppData\\Local\\Programs\\Lumio", 14, 120);
  p.MaxLines = 1;
  p.NoWrap = true;
  // A path with no break opportunities, kept to one unwrapped line and cut in the middle, must
  // report truncation and fit in 120 px.
  p.TruncateMiddle = true;
  auto t = sys_->LayoutFrom(nullptr, p);
  EXPECT_TRUE(t->Truncated);
  EXPECT_LE(t->Lines[0].Width, 120.01f);
}

// Reads a whole file in 64 KiB chunks; an empty result stands both for a file that could not be
// opened and for an empty file, and callers treat either as "not there".
std::vector<uint8_t> readFile(const wchar_t* path) {
  std::vector<uint8_t> out;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

TEST(DWriteFonts, RegistersApplicationFonts) {
  System sys(NewDirectWriteEngine());
  // An empty span and twelve bytes that are not a font must each fail with their own error text,
  // before any real font is tried.
  EXPECT_EQ(sys.RegisterFont({}).error().Message(), "weft: no font data");
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(sys.RegisterFont(junk).error().Message(),
            "weft: cannot add font: not a font DirectWrite reads");
  // A font file from the machine: Wine's own fonts, or Windows' Arial.
  std::vector<uint8_t> data = readFile(L"Z:\\usr\\share\\wine\\fonts\\tahoma.ttf");
  if (data.empty()) data = readFile(L"C:\\Windows\\Fonts\\arial.ttf");
  if (data.empty()) GTEST_SKIP() << "no font file to register";
  uint64_t generation = sys.Generation();
  auto name = sys.RegisterFont(data);
  ASSERT_TRUE(name) << name.error().Message();
  // Registering must raise the generation, so layouts made before can be told apart from ones that
  // see the new family.
  EXPECT_GT(sys.Generation(), generation);
  bool listed = false;
  for (const FontFamily& f : sys.Families()) listed |= f.Registered && f.Name == *name;
  EXPECT_TRUE(listed);
  Params p;
  p.Text = "Registered";
  p.Style.Family = *name;
  p.Style.Size = 16;
  auto l = sys.LayoutFrom(nullptr, p);
  ASSERT_EQ(l->Lines.size(), 1u);
  for (const Glyph& g : l->Lines[0].Glyphs) EXPECT_NE(g.ID, 0u);
  // The ten-rune word at 16 px must come out wider than 40 px with every glyph found in the
  // registered family.
  EXPECT_GT(l->Width, 40);
}

// Draws the glyph images of a layout into a grey canvas (white text on black).
void draw(std::vector<uint8_t>& canvas, int cw, int ch, const std::vector<scene::Glyph>& glyphs,
          const scene::Atlas& atlas) {
  // Each scene glyph carries its canvas position (X, Y) and its rectangle in the atlas (U, V, UW,
  // VH); pixels outside the canvas are clipped, and overlapping images keep the larger coverage
  // instead of adding up.
  for (const scene::Glyph& g : glyphs) {
    for (int y = 0; y < g.VH; ++y) {
      for (int x = 0; x < g.UW; ++x) {
        int dx = static_cast<int>(g.X) + x, dy = static_cast<int>(g.Y) + y;
        if (dx < 0 || dy < 0 || dx >= cw || dy >= ch) continue;
        // The mask atlas holds one coverage byte per pixel, in rows of atlas.W bytes.
        uint8_t a = atlas.Pix[size_t(g.V + y) * atlas.W + g.U + x];
        uint8_t& px = canvas[size_t(dy) * cw + dx];
        px = std::max(px, a);
      }
    }
  }
}

// Grey coverage as an opaque picture.
bool writePng(const char* path, const std::vector<uint8_t>& gray, int w, int h) {
  raster::PNGImage img{w, h, {}};
  img.Pix.reserve(gray.size() * 4);
  // Each grey byte becomes an opaque RGBA pixel with that value in all three colour channels.
  for (uint8_t v : gray) img.Pix.insert(img.Pix.end(), {v, v, v, 255});
  return raster::WritePNG(path, img).has_value();
}

TEST_F(DWriteTest, GlyphsRasteriseIntoTheAtlas) {
  const char* texts[] = {"Lumio 安装程序", "立即安装", "安装位置：C:\\Program Files\\Lumio",
                         "正在解压文件… 42%", "需要安装 HEVC 视频扩展和 WebView2 运行组件"};
  const int cw = 720, ch = 360;
  std::vector<uint8_t> canvas;
  size_t laidOut = 0, drawn = 0;
  bool full = true;
  // Frames as a window draws them: an atlas that ran out of room is
  // reorganised between frames, and the next frame draws everything.
  for (int frame = 0; frame < 3 && full; ++frame) {
    // Each frame redraws from a cleared canvas and zeroed counters, so nothing from a frame that
    // ran out of atlas room is counted.
    canvas.assign(size_t(cw) * ch, 0);
    laidOut = drawn = 0;
    // Starts 8 px from the top and moves each layout down by its height plus 4 px; anything that
    // passes the bottom edge is clipped by draw.
    float y = 8;
    sys_->BeginFrame();
    for (float size : {12.5f, 24.0f}) {
      for (const char* t : texts) {
        auto l = sys_->LayoutFrom(nullptr, P(t, size));
        std::vector<scene::Glyph> glyphs;
        for (size_t i = 0; i < l->Lines.size(); ++i) {
          // Appends the images for line i at pen position (8, y), scale 1, in opaque white.
          sys_->GlyphRun(glyphs, *l, i, 8, y, 1, {255, 255, 255, 255});
          laidOut += l->Lines[i].Glyphs.size();
        }
        draw(canvas, cw, ch, glyphs, *sys_->MaskAtlas());
        drawn += glyphs.size();
        y += l->Height + 4;
      }
    }
    // Full is read before EndFrame, and MakeRoom is only called after it, between frames, as a
    // window does.
    full = sys_->Full();
    sys_->EndFrame();
    if (full) sys_->MakeRoom();
  }
  EXPECT_FALSE(full);
  EXPECT_GT(laidOut, 100u);
  EXPECT_GT(drawn, 20u);  // runs joined into images
  size_t inked = std::count_if(canvas.begin(), canvas.end(), [](uint8_t v) { return v > 128; });
  // More than 2000 pixels must be above half coverage, so the images hold real glyph shapes and
  // not blanks.
  EXPECT_GT(inked, 2000u);
  // For a person to look at: the setup's texts at 12.5 and 24 px.
  EXPECT_TRUE(writePng("weft-text-sample.png", canvas, cw, ch));
}

}  // namespace
}  // namespace weft::text

extern "C++" {
// The bytes of two test fonts, one with colour glyphs and one with a weight axis, declared extern
// with C++ linkage; each _size constant is its array's length in bytes.
extern const uint8_t kTestFont_color[];
extern const size_t kTestFont_color_size;
extern const uint8_t kTestFont_variable[];
extern const size_t kTestFont_variable_size;
}

namespace weft::text {
namespace {

// Sets one system parameter for the test and puts the old value back.
class spiValue {
 public:
  // Reads the current value through the get action into old_, remembers whether that read
  // succeeded, then applies the new value.
  spiValue(UINT get, UINT set, bool inUiParam, UINT value) : set_(set), inUi_(inUiParam) {
    ok_ = SystemParametersInfoW(get, 0, &old_, 0);
    apply(value);
  }
  ~spiValue() {
    // The old value is restored only when it was read; with no update flags the changes are not
    // written to the user profile.
    if (ok_) apply(old_);
  }
  void apply(UINT v) {
    // Some set actions take the value in the uiParam argument, as font smoothing on or off does,
    // while the others take it cast to a pointer-sized integer in pvParam.
    if (inUi_) {
      SystemParametersInfoW(set_, v, nullptr, 0);
    } else {
      SystemParametersInfoW(set_, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(v)), 0);
    }
  }

 private:
  UINT set_;
  bool inUi_;
  UINT old_ = 0;
  BOOL ok_ = FALSE;
};

TEST(DWriteSettings, ReadsTheSystemFontRenderingSettings) {
  System sys(NewDirectWriteEngine());
  {
    spiValue smoothing(SPI_GETFONTSMOOTHING, SPI_SETFONTSMOOTHING, true, TRUE);
    spiValue type(SPI_GETFONTSMOOTHINGTYPE, SPI_SETFONTSMOOTHINGTYPE, false,
                  FE_FONTSMOOTHINGCLEARTYPE);
    spiValue orientation(SPI_GETFONTSMOOTHINGORIENTATION, SPI_SETFONTSMOOTHINGORIENTATION, false,
                         FE_FONTSMOOTHINGORIENTATIONBGR);
    spiValue contrast(SPI_GETFONTSMOOTHINGCONTRAST, SPI_SETFONTSMOOTHINGCONTRAST, false, 1400);
    // Empty window settings take every value from the system: ClearType with blue-green-red order
    // must give sub-pixel coverage with BGR set.
    sys.SetFontRendering({});
    EXPECT_EQ(sys.Rendering(), (RenderMode{Antialias::kSubpixel, true, Hinting::kDefault}));
    // A contrast of 1400 must give GammaRatios(1.4f), and after it changes to 2000 TextParams must
    // give GammaRatios(2.0f) without another SetFontRendering call.
    EXPECT_EQ(sys.TextParams().GammaRatios, scene::GammaRatios(1.4f));
    contrast.apply(2000);
    EXPECT_EQ(sys.TextParams().GammaRatios, scene::GammaRatios(2.0f));

    // Sub-pixel glyphs go to the colour atlas with three coverages.
    Params p;
    p.Text = "Wm";
    p.Style.Family = kSetupFamilies;
    p.Style.Size = 16;
    auto l = sys.LayoutFrom(nullptr, p);
    std::vector<scene::Glyph> out;
    sys.GlyphRun(out, *l, 0, 0, 20, 1, {0, 0, 0, 255});
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out[0].Subpixel);

    // Blue-green-red panels: the outer sub-pixel coverages trade places.
    auto pixels = [&](FontRendering r) {
      sys.SetFontRendering(std::move(r));
      GlyphImage img = sys.GlyphBitmap(l->Lines[0].Glyphs[0], 1, 0.25f);
      if (!img.OK && sys.Full()) {  // the colour atlas grows between frames
        sys.MakeRoom();
        img = sys.GlyphBitmap(l->Lines[0].Glyphs[0], 1, 0.25f);
      }
      EXPECT_TRUE(img.OK && img.Subpixel);
      std::vector<std::array<uint8_t, 3>> px;
      const scene::Atlas& a = *sys.ColorAtlas();
      for (int y = 0; y < img.H; ++y) {
        for (int x = 0; x < img.W; ++x) {
          const uint8_t* p = &a.Pix[(size_t(img.Y + y) * a.W + img.X + x) * 4];
          px.push_back({p[0], p[1], p[2]});
        }
      }
      return px;
    };
    auto rgb = pixels({"subpixel", "rgb", ""}), bgr = pixels({"subpixel", "bgr", ""});
    ASSERT_EQ(rgb.size(), bgr.size());
    bool differ = false;
    for (size_t i = 0; i < rgb.size(); ++i) {
      // Each BGR pixel must be the RGB pixel with its outer channels swapped, so an RGB (10, 40,
      // 90) must come out as (90, 40, 10).
      EXPECT_EQ(bgr[i], (std::array<uint8_t, 3>{rgb[i][2], rgb[i][1], rgb[i][0]}));
      differ |= rgb[i][0] != rgb[i][2];
    }
    // Wine's ClearType texture repeats one grey coverage, which leaves the
    // order unobservable there; Windows filters per sub-pixel.
    if (!differ) std::printf("note: this DirectWrite gives equal sub-pixel coverages\n");

    // The window's own settings win over the system's.
    sys.SetFontRendering({.Antialias = "grayscale"});
    EXPECT_EQ(sys.Rendering().Antialias, Antialias::kGray);

    type.apply(FE_FONTSMOOTHINGSTANDARD);
    sys.SetFontRendering({});
    EXPECT_EQ(sys.Rendering().Antialias, Antialias::kGray);

    smoothing.apply(FALSE);
    sys.SetFontRendering({});
    // With smoothing switched off, antialiasing resolves to none even though the smoothing type is
    // still set.
    EXPECT_EQ(sys.Rendering().Antialias, Antialias::kNone);
    // Without smoothing, coverage is all or nothing.
    out.clear();
    sys.GlyphRun(out, *l, 0, 0, 20, 1, {0, 0, 0, 255});
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(out[0].Subpixel);
    const scene::Atlas& mask = *sys.MaskAtlas();
    size_t on = 0;
    for (const scene::Glyph& g : out) {
      for (int y = 0; y < g.VH; ++y) {
        for (int x = 0; x < g.UW; ++x) {
          uint8_t v = mask.Pix[size_t(g.V + y) * mask.W + g.U + x];
          // Every coverage byte must be exactly 0 or 255, and more than 20 bytes must be fully on.
          EXPECT_TRUE(v == 0 || v == 255) << int(v);
          on += v == 255;
        }
      }
    }
    EXPECT_GT(on, 20u);
  }
}

// Total ink and its bounding box, from the glyph images as placed.
struct ink {
  double sum = 0;
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
};
// Zero-coverage pixels are skipped, so the box bounds only the ink; positions are the glyph's
// truncated X and Y plus the pixel offset.
ink inkOf(const std::vector<scene::Glyph>& glyphs, const scene::Atlas& atlas) {
  ink k;
  for (const scene::Glyph& g : glyphs) {
    for (int y = 0; y < g.VH; ++y) {
      for (int x = 0; x < g.UW; ++x) {
        uint8_t v = atlas.Pix[size_t(g.V + y) * atlas.W + g.U + x];
        if (!v) continue;
        k.sum += v;
        k.x0 = std::min(k.x0, int(g.X) + x);
        k.y0 = std::min(k.y0, int(g.Y) + y);
        k.x1 = std::max(k.x1, int(g.X) + x);
        k.y1 = std::max(k.y1, int(g.Y) + y);
      }
    }
  }
  return k;
}

TEST_F(DWriteTest, RunsAreCachedAsOneImage) {
  ASSERT_TRUE(sys_->JoinsGlyphs());
  // Grey-scale rendering is set on the shared system and stays in force for the tests that run
  // after this one.
  sys_->SetFontRendering({.Antialias = "grayscale"});
  auto l = sys_->LayoutFrom(nullptr, P("Install Lumio now", 15));
  const size_t glyphs = l->Lines.at(0).Glyphs.size();
  std::vector<scene::Glyph> joined;
  sys_->GlyphRun(joined, *l, 0, 10.4f, 30, 1, {0, 0, 0, 255});
  // The 17-rune line must draw with fewer than 8 images, which joined runs make possible.
  EXPECT_LT(joined.size(), glyphs / 2);
  size_t runs = sys_->CachedGlyphRuns();
  EXPECT_GE(runs, 1u);
  // The same images again, and the same drawing as glyph by glyph.
  std::vector<scene::Glyph> again;
  sys_->GlyphRun(again, *l, 0, 10.4f, 30, 1, {0, 0, 0, 255});
  EXPECT_EQ(again, joined);
  // Drawing the same line again must reuse the cached run images without adding any cache entry.
  EXPECT_EQ(sys_->CachedGlyphRuns(), runs);
  std::vector<scene::Glyph> single;
  for (const Glyph& g : l->Lines[0].Glyphs) {
    // Per-glyph path for comparison: the pen position 10.4 + g.X carries the sub-pixel fraction;
    // glyphs without an image, such as spaces, are skipped.
    GlyphImage img = sys_->GlyphBitmap(g, 1, 10.4f + g.X);
    if (!img.OK) continue;
    scene::Glyph sg;
    sg.X = std::floor(10.4f + g.X) + img.Left;
    // Left shifts right from the truncated pen x, while Top counts upward from the rounded
    // baseline, hence the subtraction.
    sg.Y = std::round(30 + g.Y) - img.Top;
    sg.U = img.X;
    sg.V = img.Y;
    sg.UW = img.W;
    sg.VH = img.H;
    single.push_back(sg);
  }
  ink a = inkOf(joined, *sys_->MaskAtlas()), b = inkOf(single, *sys_->MaskAtlas());
  EXPECT_GT(a.sum, 0);
  // Joined and single images must hold the same ink within 10% and share an ink box within 1 px on
  // every edge.
  EXPECT_NEAR(a.sum / b.sum, 1.0, 0.1);
  EXPECT_NEAR(a.x0, b.x0, 1);
  EXPECT_NEAR(a.x1, b.x1, 1);
  EXPECT_NEAR(a.y0, b.y0, 1);
  EXPECT_NEAR(a.y1, b.y1, 1);
}

// Copies the linked-in font bytes into a vector that RegisterFont and directWriteHasVariations can
// take.
const std::vector<uint8_t> font(const uint8_t* data, size_t size) {
  return std::vector<uint8_t>(data, data + size);
}

// Whether this DirectWrite sees the font's variations (Wine 8 does not).
bool directWriteHasVariations(const std::vector<uint8_t>& data) {
  Microsoft::WRL::ComPtr<IDWriteFactory5> f;
  Microsoft::WRL::ComPtr<IDWriteInMemoryFontFileLoader> loader;
  Microsoft::WRL::ComPtr<IDWriteFontFile> file;
  Microsoft::WRL::ComPtr<IDWriteFontFace> face;
  Microsoft::WRL::ComPtr<IDWriteFontFace5> face5;
  // An isolated factory keeps this probe's loader and face apart from the engine's; any failure up
  // to the file reference counts as "no variations".
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory5),
                                 reinterpret_cast<IUnknown**>(f.GetAddressOf()))) ||
      FAILED(f->CreateInMemoryFontFileLoader(loader.GetAddressOf())) ||
      FAILED(f->RegisterFontFileLoader(loader.Get())) ||
      FAILED(loader->CreateInMemoryFontFileReference(
          f.Get(), data.data(), static_cast<UINT32>(data.size()), nullptr, file.GetAddressOf()))) {
    return false;
  }
  IDWriteFontFile* files[] = {file.Get()};
  // The face is made from the first face in the file with no simulations, and only a face that
  // also answers as IDWriteFontFace5 can report variations.
  bool has = SUCCEEDED(f->CreateFontFace(DWRITE_FONT_FACE_TYPE_TRUETYPE, 1, files, 0,
                                         DWRITE_FONT_SIMULATIONS_NONE, face.GetAddressOf())) &&
             SUCCEEDED(face.As(&face5)) && face5->HasVariations();
  f->UnregisterFontFileLoader(loader.Get());
  return has;
}

TEST(DWriteFonts, VariableWeightInstances) {
  System sys(NewDirectWriteEngine());
  const std::vector<uint8_t> data = font(kTestFont_variable, kTestFont_variable_size);
  auto name = sys.RegisterFont(data);
  ASSERT_TRUE(name) << name.error().Message();
  ASSERT_EQ(*name, "Weft Test Variable");
  // One bar glyph whose advance is 300 units at weight 400 and 700 at 900.
  auto advance = [&](int weight) {
    Params p;
    p.Text = "I";
    p.Style.Family = *name;
    p.Style.Size = 100;
    p.Style.Weight = weight;
    auto l = sys.LayoutFrom(nullptr, p);
    return l->Lines.at(0).Glyphs.at(0).Advance;
  };
  // 300 units giving 30 px at 100 px means 1000 units per em, so weight 900 is expected at 70 px.
  EXPECT_NEAR(advance(400), 30, 0.5);
  if (directWriteHasVariations(data)) {
    EXPECT_NEAR(advance(900), 70, 0.5);
    // Weights between named instances are instances of their own.
    EXPECT_NEAR(advance(650), 50, 0.5);
    EXPECT_NEAR(advance(250), 30 - 8 * 0.5f, 0.5);
  } else {
    // Without variations the default instance is used, emboldened by
    // DirectWrite for heavy weights; layouts still work.
    EXPECT_GE(advance(900), 30);
    EXPECT_LT(advance(900), 35);
    EXPECT_NEAR(advance(250), 30, 0.5);
  }
}

TEST(DWriteFonts, ColourGlyphsUsePaletteAndTextColours) {
  System sys(NewDirectWriteEngine());
  auto name = sys.RegisterFont(font(kTestFont_color, kTestFont_color_size));
  ASSERT_TRUE(name) << name.error().Message();
  auto draw = [&](const char* text, scene::Color color) {
    Params p;
    p.Text = text;
    p.Style.Family = *name;
    p.Style.Size = 40;
    auto l = sys.LayoutFrom(nullptr, p);
    std::vector<scene::Glyph> out;
    // Each drawing is a frame of its own; if the colour atlas filled, room is made, a new frame
    // begins and out is refilled, so only the second attempt's images are returned.
    sys.BeginFrame();
    sys.GlyphRun(out, *l, 0, 0, 40, 1, color);
    if (sys.Full()) {  // the colour atlas grows between frames
      sys.MakeRoom();
      sys.EndFrame();
      sys.BeginFrame();
      out.clear();
      sys.GlyphRun(out, *l, 0, 0, 40, 1, color);
    }
    sys.EndFrame();
    return out;
  };
  // Reads one pixel of a glyph's image as RGBA from the colour atlas, four bytes per pixel.
  auto pixel = [&](const scene::Glyph& g, int x, int y) {
    const scene::Atlas& a = *sys.ColorAtlas();
    const uint8_t* p = &a.Pix[(size_t(g.V + y) * a.W + g.U + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // U+2B50 (wide: emoji presentation): a red square around a centre in the
  // text colour.
  auto star = draw("\u2B50", {0, 200, 0, 255});
  ASSERT_EQ(star.size(), 1u);
  ASSERT_TRUE(star[0].Colored) << "no colour glyph";
  const int w = star[0].UW, h = star[0].VH;
  ASSERT_GE(w, 30);
  // The corner pixel (2, 2) must be the font's opaque red and the centre the opaque text colour
  // (0, 200, 0).
  EXPECT_EQ(pixel(star[0], 2, 2), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(star[0], w / 2, h / 2), (std::array<int, 4>{0, 200, 0, 255}));
  // Another text colour: another image, the palette part unchanged.
  auto blue = draw("\u2B50", {0, 0, 90, 255});
  ASSERT_EQ(blue.size(), 1u);
  // The text colour is part of a colour glyph's key, so a new colour gives a new image whose
  // centre follows it while the red corner stays.
  EXPECT_EQ(pixel(blue[0], w / 2, h / 2), (std::array<int, 4>{0, 0, 90, 255}));
  EXPECT_EQ(pixel(blue[0], 2, 2), (std::array<int, 4>{255, 0, 0, 255}));

  // A digit is text unless U+FE0F asks for emoji presentation.
  auto plain = draw("1", {0, 0, 0, 255});
  ASSERT_EQ(plain.size(), 1u);
  // A plain digit must come out as an ordinary mask glyph; with U+FE0F the first image must be a
  // colour glyph whose centre is opaque (0, 0, 255).
  EXPECT_FALSE(plain[0].Colored);
  auto emoji = draw("1\uFE0F", {0, 0, 0, 255});
  ASSERT_FALSE(emoji.empty());
  ASSERT_TRUE(emoji[0].Colored);
  EXPECT_EQ(pixel(emoji[0], emoji[0].UW / 2, emoji[0].VH / 2),
            (std::array<int, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace weft::text
