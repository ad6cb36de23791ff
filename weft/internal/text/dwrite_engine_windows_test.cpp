// The DirectWrite engine behind the text system, on real fonts (Windows, and
// Wine with its fonts plus Noto CJK).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/utf.h"
#include "weft/internal/text/dwrite_engine.h"
#include "weft/internal/text/system.h"

namespace weft::text {
namespace {

constexpr const char* kSetupFamilies = "MiSans, system-ui, Microsoft YaHei UI";

class DWriteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sys_ = new System(NewDirectWriteEngine()); }
  static void TearDownTestSuite() {
    delete sys_;
    sys_ = nullptr;
  }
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
  ASSERT_FALSE(sys_->Families().empty());
  auto l = sys_->LayoutFrom(nullptr, P("Lumio 安装程序", 14));
  ASSERT_EQ(l->Lines.size(), 1u);
  const Line& line = l->Lines[0];
  const Glyph* latin = nullptr;
  const Glyph* han = nullptr;
  for (const Glyph& g : line.Glyphs) {
    EXPECT_NE(g.ID, 0u) << "rune " << g.Cluster << " has no glyph";
    if (l->Runes[g.Cluster] == U'L') latin = &g;
    if (l->Runes[g.Cluster] == U'安') han = &g;
  }
  ASSERT_TRUE(latin && han);
  // The primary family has no Han glyphs: they come from a CJK face.
  EXPECT_NE(han->Font, latin->Font);
  EXPECT_GT(han->Advance, 14 * 0.8f);
  EXPECT_LT(han->Advance, 14 * 1.2f);
  EXPECT_GT(latin->Advance, 14 * 0.3f);
  EXPECT_LT(latin->Advance, 14 * 0.9f);
  EXPECT_GE(line.Height, 14.0f);
  EXPECT_LE(line.Height, 14 * 2.5f);
  EXPECT_GT(line.Baseline, line.Height / 2);
  // Carets come from cluster metrics: one stop per rune, increasing.
  for (int32_t i = line.Start; i < line.End; ++i) {
    EXPECT_LT(l->CaretAt(i, Affinity::kDownstream).X, l->CaretAt(i + 1, Affinity::kDownstream).X);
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
  EXPECT_TRUE(ja.first != zh.first || ja.second != zh.second);
}

TEST_F(DWriteTest, UnknownFamiliesStillLayOut) {
  auto p = P("安装 Install", 16);
  p.Style.Family = "No Such Family, Another Missing One";
  auto l = sys_->LayoutFrom(nullptr, p);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_GT(l->Width, 16 * 4);
}

TEST_F(DWriteTest, WrapsWithinTheWidth) {
  auto l = sys_->LayoutFrom(
      nullptr,
      P("我已阅读并同意用户协议和隐私政策。安装过程中请勿关闭此窗口，以免造成文件损坏。", 14, 150));
  ASSERT_GT(l->Lines.size(), 2u);
  for (const Line& line : l->Lines) EXPECT_LE(line.Width, 150.01f);
  auto p = P("C:\\Users\\demo\\AppData\\Local\\Programs\\Lumio", 14, 120);
  p.MaxLines = 1;
  p.NoWrap = true;
  p.TruncateMiddle = true;
  auto t = sys_->LayoutFrom(nullptr, p);
  EXPECT_TRUE(t->Truncated);
  EXPECT_LE(t->Lines[0].Width, 120.01f);
}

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
  EXPECT_GT(l->Width, 40);
}

// Draws the glyph images of a layout into a grey canvas (white text on black).
void draw(std::vector<uint8_t>& canvas, int cw, int ch, const std::vector<scene::Glyph>& glyphs,
          const scene::Atlas& atlas) {
  for (const scene::Glyph& g : glyphs) {
    for (int y = 0; y < g.VH; ++y) {
      for (int x = 0; x < g.UW; ++x) {
        int dx = static_cast<int>(g.X) + x, dy = static_cast<int>(g.Y) + y;
        if (dx < 0 || dy < 0 || dx >= cw || dy >= ch) continue;
        uint8_t a = atlas.Pix[size_t(g.V + y) * atlas.W + g.U + x];
        uint8_t& px = canvas[size_t(dy) * cw + dx];
        px = std::max(px, a);
      }
    }
  }
}

bool writePng(const char* path, const std::vector<uint8_t>& gray, int w, int h) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, gray.data() + size_t(y) * w);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

TEST_F(DWriteTest, GlyphsRasteriseIntoTheAtlas) {
  const char* texts[] = {"Lumio 安装程序", "立即安装", "安装位置：C:\\Program Files\\Lumio",
                         "正在解压文件… 42%", "需要安装 HEVC 视频扩展和 WebView2 运行组件"};
  const int cw = 720, ch = 360;
  std::vector<uint8_t> canvas(size_t(cw) * ch, 0);
  float y = 8;
  size_t drawn = 0;
  sys_->BeginFrame();
  for (float size : {12.5f, 24.0f}) {
    for (const char* t : texts) {
      auto l = sys_->LayoutFrom(nullptr, P(t, size));
      std::vector<scene::Glyph> glyphs;
      for (size_t i = 0; i < l->Lines.size(); ++i) {
        sys_->GlyphRun(glyphs, *l, i, 8, y, 1, {255, 255, 255, 255});
      }
      draw(canvas, cw, ch, glyphs, *sys_->MaskAtlas());
      drawn += glyphs.size();
      y += l->Height + 4;
    }
  }
  sys_->EndFrame();
  EXPECT_GT(drawn, 100u);
  EXPECT_FALSE(sys_->Full());
  size_t inked = std::count_if(canvas.begin(), canvas.end(), [](uint8_t v) { return v > 128; });
  EXPECT_GT(inked, 2000u);
  // For a person to look at: the setup's texts at 12.5 and 24 px.
  EXPECT_TRUE(writePng("weft-text-sample.png", canvas, cw, ch));
}

}  // namespace
}  // namespace weft::text
