#include <cmath>

#include "weft/internal/text/test_util.h"

namespace weft::text {
namespace {

using LayoutTest = TextTest;

TEST_F(LayoutTest, Paragraphs) {
  auto l = L(P("a\r\nb"));
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(Runes(*l, 0), "a");
  EXPECT_EQ(Runes(*l, 1), "b");
  EXPECT_EQ(l->Lines[1].Start, 3);
  EXPECT_FLOAT_EQ(l->Lines[1].Y, 10);
  EXPECT_FLOAT_EQ(l->Height, 20);

  // A final line feed ends with an empty paragraph line.
  l = L(P("ab\n"));
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[1].Start, 3);
  EXPECT_EQ(l->Lines[1].End, 3);
  EXPECT_FLOAT_EQ(l->Lines[1].Height, 10);

  // An empty text is one empty line of the font's height.
  l = L(P(""));
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_FLOAT_EQ(l->Height, 10);
  EXPECT_FLOAT_EQ(l->Width, 0);
}

TEST_F(LayoutTest, WrapsAtSpacesAndBetweenIdeographs) {
  auto l = L(P("aaa bbb ccc", 40));
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(Runes(*l, 0), "aaa bbb ");  // the trailing space hangs
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 35);
  EXPECT_EQ(Runes(*l, 1), "ccc");

  l = L(P("立即安装Lumio", 35));
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(Runes(*l, 0), "立即安");
  EXPECT_EQ(Runes(*l, 1), "装Lumio");

  // A word longer than the line breaks between clusters, unless told not to.
  l = L(P("abcdefgh", 20));
  EXPECT_EQ(l->Lines.size(), 2u);
  auto p = P("abcdefgh", 20);
  p.NoBreakWords = true;
  EXPECT_EQ(L(p)->Lines.size(), 1u);
  p.NoBreakWords = false;
  p.NoWrap = true;
  EXPECT_EQ(L(p)->Lines.size(), 1u);
}

TEST_F(LayoutTest, TruncatesWithEllipsis) {
  auto p = P("The quick brown fox jumps", 50);
  p.MaxLines = 1;
  auto l = L(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_TRUE(l->Truncated);
  // 50 wide, the mark 5: "The quick" (45) fits, the blank before the mark goes.
  EXPECT_EQ(Shown(*l, 0), "The quick…");
  EXPECT_LE(l->Lines[0].Width, 50.001f);

  // Two lines allowed, the second truncated; the first untouched.
  p.MaxLines = 2;
  l = L(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(Shown(*l, 0), "The quick ");
  EXPECT_EQ(Shown(*l, 1), "brown fox…");

  // A custom mark, and a width smaller than the mark: an empty line.
  p.MaxLines = 1;
  p.Ellipsis = "...";
  EXPECT_EQ(Shown(*L(p), 0), "The qui...");
  p.Width = 4;
  l = L(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_TRUE(l->Lines[0].Glyphs.empty());
  EXPECT_TRUE(l->Truncated);

  // Exactly the allowed lines but more paragraphs follow: truncated too.
  auto q = P("one\ntwo");
  q.MaxLines = 1;
  l = L(q);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_TRUE(l->Truncated);
  EXPECT_EQ(Shown(*l, 0), "one…");

  // Fits: not truncated.
  q = P("one two", 100);
  q.MaxLines = 1;
  EXPECT_FALSE(L(q)->Truncated);
}

TEST_F(LayoutTest, TruncatesAtStartAndMiddle) {
  auto p = P("C:/Users/demo/AppData/Lumio", 60);
  p.NoWrap = true;
  p.MaxLines = 1;
  p.TruncateMiddle = true;
  auto l = L(p);
  EXPECT_TRUE(l->Truncated);
  // Eleven clusters fit beside the mark, taken alternately from both ends.
  EXPECT_EQ(Shown(*l, 0), "C:/Use…Lumio");
  p.TruncateMiddle = false;
  p.TruncateStart = true;
  EXPECT_EQ(Shown(*L(p), 0), "…pData/Lumio");
  // Graphemes are never split: the combining mark stays with its letter.
  p = P("abcde\u0301fgh", 30);
  p.NoWrap = true;
  p.MaxLines = 1;
  l = L(p);
  EXPECT_EQ(Shown(*l, 0), "abcde…");  // the stub draws "é" as one glyph
  EXPECT_EQ(l->Lines[0].End, 6);
}

TEST_F(LayoutTest, SoftHyphens) {
  // At a break the soft hyphen shows a hyphen, and the hyphen must fit.
  auto l = L(P("inter\u00ADnational", 30));
  ASSERT_GE(l->Lines.size(), 2u);
  EXPECT_EQ(Shown(*l, 0), "inter\u00AD-");
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 30);
  // "abcdefgh" (40) fits in 42 only without its hyphen: the line breaks earlier.
  l = L(P("ab\u00ADcdefgh\u00ADij", 42));
  EXPECT_EQ(Shown(*l, 0), "ab\u00AD-");
  // Elsewhere it is invisible.
  l = L(P("inter\u00ADnational"));
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_FLOAT_EQ(l->Width, 65);
  EXPECT_EQ(Shown(*l, 0).find('-'), std::string::npos);
}

TEST_F(LayoutTest, AlignmentIndentAndDirection) {
  auto p = P("ab", 100);
  struct Case {
    uint8_t align;
    bool rtlText;
    float x;
  } cases[] = {
      {kAlignStart, false, 0},  {kAlignCenter, false, 45},   {kAlignEnd, false, 90},
      {kAlignRight, false, 90}, {kAlignStart, true, 90},     {kAlignEnd, true, 0},
      {kAlignRight, true, 90},  {kAlignJustified, false, 0},
  };
  for (const auto& c : cases) {
    p.Text = c.rtlText ? "\u05D0\u05D1" : "ab";
    p.Align = c.align;
    auto l = L(p);
    EXPECT_EQ(l->Lines[0].RTL, c.rtlText);
    EXPECT_FLOAT_EQ(l->Lines[0].X, c.x) << int(c.align) << c.rtlText;
    EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[0].X, c.x);
  }
  // Indent: the first line starts later and wraps earlier.
  p = P("aaa bbb", 40);
  p.Indent = 10;
  auto l = L(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_FLOAT_EQ(l->Lines[0].X, 10);
  EXPECT_FLOAT_EQ(l->Lines[1].X, 0);
  // Neutral text takes the base direction.
  p = P("123", 100);
  p.RTL = true;
  EXPECT_TRUE(L(p)->Lines[0].RTL);
  EXPECT_FLOAT_EQ(L(p)->Lines[0].X, 85);
}

TEST_F(LayoutTest, LineSeparatorAndLineHeight) {
  auto l = L(P("ab\u2028"));
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[1].Start, 3);
  EXPECT_EQ(l->Lines[1].End, 3);

  auto p = P("a\nb");
  p.Style.LineHeight = 1.5f;
  l = L(p);
  EXPECT_FLOAT_EQ(l->Lines[0].Height, 15);
  EXPECT_FLOAT_EQ(l->Lines[0].Baseline, 2.5f + 8);
  EXPECT_FLOAT_EQ(l->Lines[1].Baseline, 15 + 2.5f + 8);
  EXPECT_FLOAT_EQ(l->Height, 30);
}

TEST_F(LayoutTest, Spans) {
  auto p = P("abcd");
  std::vector<Span> spans(3);
  spans[0].End = 1;
  spans[1].End = 2;
  spans[1].Size = 20;  // 10 wide, and a taller line
  spans[2].End = 3;
  spans[2].ObjectWidth = 30;
  spans[2].ObjectHeight = 12;
  spans[2].PaddingX = 2;
  p.Spans = EncodeSpans(spans);
  auto l = L(p);
  const Line& ln = l->Lines[0];
  ASSERT_EQ(ln.Glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(ln.Glyphs[1].X, 5);
  EXPECT_FLOAT_EQ(ln.Glyphs[1].Advance, 10);
  EXPECT_TRUE(ln.Glyphs[2].Object);
  EXPECT_FLOAT_EQ(ln.Glyphs[2].X, 17);  // after the padding
  EXPECT_FLOAT_EQ(ln.Glyphs[3].X, 49);  // after the box and its padding
  EXPECT_FLOAT_EQ(ln.Width, 5 + 10 + 30 + 5 + 4);
  EXPECT_FLOAT_EQ(ln.Ascent, 16);
}

TEST_F(LayoutTest, JustifyAndBalance) {
  auto p = P("aa bb cc dd ee", 50);
  p.Justify = true;
  auto l = L(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 50);
  const Glyph& last = l->Lines[0].Glyphs[7];  // the second "c"
  EXPECT_FLOAT_EQ(last.X + last.Advance, 50);
  EXPECT_FLOAT_EQ(l->Lines[1].Width, 25);  // the paragraph's last line is not justified

  p = P("aaaa bbbb cccc dddd eeee", 100);
  EXPECT_EQ(L(p)->Lines[0].Width, 95);
  p.Balance = true;
  l = L(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_LE(std::fabs(l->Lines[0].Width - l->Lines[1].Width), 25);
}

TEST_F(LayoutTest, WidthOnlyChangesShareOneShaping) {
  auto p = P("安装到 C:/Lumio");  // 75 wide
  p.Align = kAlignEnd;
  auto first = sys->LayoutFrom(nullptr, p);
  EXPECT_FLOAT_EQ(first->Lines[0].X, 0);
  const int calls = eng->ShapeCalls();
  const uint64_t made = sys->LayoutsMade();
  for (float w : {200.f, 300.f, 75.f}) {
    auto q = p;
    q.Width = w;
    auto l = sys->LayoutFrom(first, q);
    EXPECT_EQ(l->Params, q);
    EXPECT_FLOAT_EQ(l->Lines[0].X, w - 75);
    EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[0].X, w - 75);
    EXPECT_FLOAT_EQ(l->CaretAt(0, Affinity::kDownstream).X, w - 75);
  }
  EXPECT_EQ(eng->ShapeCalls(), calls);
  EXPECT_EQ(sys->LayoutsMade(), made);
  // Without the previous layout, the cached unlimited one serves too, also
  // for a justified or balanced request that does not wrap.
  auto q = p;
  q.Width = 500;
  sys->LayoutFrom(nullptr, q);
  q.Justify = q.Balance = true;
  EXPECT_FLOAT_EQ(sys->LayoutFrom(nullptr, q)->Lines[0].X, 425);
  EXPECT_EQ(sys->LayoutsMade(), made);
  q.Justify = q.Balance = false;
  // A width that makes it wrap needs a new layout.
  q.Width = 50;
  EXPECT_GT(sys->LayoutFrom(first, q)->Lines.size(), 1u);
  EXPECT_EQ(sys->LayoutsMade(), made + 1);
}

TEST_F(LayoutTest, StaleAfterSettingsChange) {
  auto p = P("abc");
  auto a = L(p);
  EXPECT_EQ(L(p), a);
  uint64_t g = sys->Generation();
  sys->SetLanguage("zh-CN");
  EXPECT_GT(sys->Generation(), g);
  auto b = L(p);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->Generation, sys->Generation());
  EXPECT_EQ(eng->LastFontRequest().Lang, "zh-CN");
}

TEST_F(LayoutTest, InstalledFontsAreUsedOnceTheSystemSaysTheyChanged) {
  auto p = P("abc");
  auto before = L(p);
  EXPECT_EQ(eng->LastFontRequest().Families, (std::vector<std::string>{"Segoe UI"}));
  int told = 0;
  auto stop = sys->WatchFonts([&] { ++told; });

  // Nothing changed: same generation, no one told.
  const uint64_t g = sys->Generation();
  sys->FontsChanged();
  EXPECT_EQ(sys->Generation(), g);
  EXPECT_EQ(told, 0);

  // The first family of the list is installed: layouts made before are
  // stale and the next one resolves to it.
  eng->Install("MiSans");
  sys->FontsChanged();
  EXPECT_GT(sys->Generation(), g);
  EXPECT_EQ(told, 1);
  auto after = L(p);
  EXPECT_NE(after, before);
  EXPECT_EQ(eng->LastFontRequest().Families.front(), "MiSans");

  // A stopped watcher is not told again.
  stop();
  eng->Install("Tahoma Two");
  sys->FontsChanged();
  EXPECT_EQ(told, 1);
}

TEST_F(LayoutTest, FontRequestCarriesResolvedFamilies) {
  auto p = P("x");
  p.Style.Family = "Nope, serif, system-ui";
  p.Style.Weight = 700;
  p.Style.Features = "tnum, liga=0";
  L(p);
  const FontRequest& r = eng->LastFontRequest();
  EXPECT_EQ(r.Families, (std::vector<std::string>{"Segoe UI"}));
  EXPECT_EQ(r.Weight, 700);
  ASSERT_EQ(r.Features.size(), 2u);
  EXPECT_EQ(r.Features[1].Value, 0u);
}

// An engine that failed to start makes no fonts: layouts come back empty.
class DeadEngine : public StubEngine {
 public:
  const Font* font(const FontRequest&) override { return nullptr; }
};

TEST(LayoutEngine, NoFontsGiveEmptyLayouts) {
  System sys(std::make_unique<DeadEngine>());
  Params p;
  p.Text = "abc";
  p.Style.Size = 10;
  auto l = sys.LayoutFrom(nullptr, p);
  EXPECT_TRUE(l->Lines.empty());
  EXPECT_EQ(l->Height, 0);
  EXPECT_EQ(l->CaretAt(1, Affinity::kDownstream), Rect{});
}

}  // namespace
}  // namespace weft::text
