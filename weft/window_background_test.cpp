/*
 * Table tests for parseColor and parseBackground: accepted texts with the exact Rgba expected, and
 * rejected texts whose error must quote the input unchanged in the weft: invalid color message.
 */
#include "weft/window_background.h"

#include <gtest/gtest.h>

namespace weft {
namespace {

struct colorCase {
  const char* text;
  Rgba want;
};

TEST(ParseColor, Accepts) {
  const colorCase cases[] = {
      {"#abc", {0xaa, 0xbb, 0xcc, 0xff}},
      {"#ABCD", {0xaa, 0xbb, 0xcc, 0xdd}},
      {"  #102030 ", {0x10, 0x20, 0x30, 0xff}},
      {"#10203040", {0x10, 0x20, 0x30, 0x40}},
      {"Transparent", {0, 0, 0, 0}},
      {"rgb(255 0 0 / 50%)", {255, 0, 0, 128}},
      {"rgba(1, 2, 3, 0.5)", {1, 2, 3, 128}},
      {"rgb(100%, 50%, 0%)", {255, 128, 0, 255}},
      {"rgb(300, -5, 12.5)", {255, 0, 13, 255}},  // clamped; 12.5 rounds away from zero
      {"RGB(0,0,0)", {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    auto got = parseColor(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Covers each rejection path: empty input, hex lengths other than 3, 4, 6 or 8 digits, bad hex
// digits, unknown names, component counts outside 3–4, non-numeric components, an unclosed
// function, and hexadecimal or infinite numbers.
TEST(ParseColor, RejectsWithTheQuotedText) {
  const char* cases[] = {"",          "#ab",           "#abcde",         "#ggg",
                         "red",       "rgb(1,2)",      "rgb(1,2,3,4,5)", "rgb(1,x,3)",
                         "rgb(1,2,3", "rgb(0x10,0,0)", "rgb(inf,0,0)"};
  for (const char* c : cases) {
    auto got = parseColor(c);
    ASSERT_FALSE(got) << c;
    EXPECT_EQ(got.error().Message(), std::string("weft: invalid color \"") + c + "\"");
  }
}

TEST(ParseBackground, LightDarkPairs) {
  auto bg = parseBackground("light-dark(#fff, rgb(0,0,0))");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->effective(false), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(bg->effective(true), (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(bg->differs());

  auto one = parseBackground("#123456");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->light, one->dark);

  // A missing comma, an unparseable half and an empty light half each fail as a whole, and the
  // error quotes the full light-dark text.
  for (const char* bad : {"light-dark(#fff)", "light-dark(#fff, nope)", "light-dark(,#000)"}) {
    auto got = parseBackground(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), std::string("weft: invalid color \"") + bad + "\"");
  }
}

}  // namespace
}  // namespace weft
