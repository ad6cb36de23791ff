// The setup's ten line icons, drawn at the sizes the wizard uses and compared
// with golden images in testdata/svg. LUMIO_UPDATE_GOLDENS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "weft/internal/svg/test_util.h"

namespace weft::svg {
namespace {

using testing::Pixels;

struct Icon {
  const char* name;
  const char* stroke;
  bool round_join;
  const char* body;
};

const Icon kIcons[] = {
    {"sun", "1.8", true,
     "<circle cx=\"12\" cy=\"12\" r=\"4\"/><path d=\"M12 2v2M12 20v2M4.93 4.93l1.41 "
     "1.41M17.66 17.66l1.41 1.41M2 12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41\"/>"},
    {"moon", "1.8", true,
     "<path d=\"M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 0 0 0 8.268 "
     "8.268c.344-.215.825-.004.803.401\"/>"},
    {"minus", "1.8", false, "<path d=\"M5 12h14\"/>"},
    {"close", "1.8", false, "<path d=\"M18 6 6 18M6 6l12 12\"/>"},
    {"chevron", "2", true, "<path d=\"m6 9 6 6 6-6\"/>"},
    {"folder", "1.8", true,
     "<path d=\"M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 "
     "7.93 3H4a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2Z\"/>"},
    {"check", "2.5", true, "<path d=\"M20 6 9 17l-5-5\"/>"},
    {"alert", "2", true,
     "<circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"8\" x2=\"12\" y2=\"12\"/>"
     "<line x1=\"12\" y1=\"16\" x2=\"12.01\" y2=\"16\"/>"},
    {"trash", "1.8", true,
     "<path d=\"M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6m3 0V4a2 2 0 0 1 2-2h4a2 2 0 0 1 "
     "2 2v2\"/>"},
    {"sparkle", "1.8", true,
     "<path d=\"m12 3-1.9 5.8a2 2 0 0 1-1.3 1.3L3 12l5.8 1.9a2 2 0 0 1 1.3 1.3L12 21l1.9-5.8a2 2 "
     "0 0 1 1.3-1.3L21 12l-5.8-1.9a2 2 0 0 1-1.3-1.3Z\"/>"},
};

std::string iconSource(const Icon& icon) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"currentColor\" stroke-width=\"";
  s += icon.stroke;
  s += "\" stroke-linecap=\"round\"";
  if (icon.round_join) s += " stroke-linejoin=\"round\"";
  s += ">";
  s += icon.body;
  s += "</svg>";
  return s;
}

struct Tint {
  const char* name;
  Color color;
};
// The wizard's text colour on dark (white, alpha 235) and its accent.
const Tint kTints[] = {{"text", {255, 255, 255, 235}}, {"accent", {0xfe, 0x2c, 0x55, 255}}};
const int kSizes[] = {14, 16, 24, 48};

std::string goldenPath(const std::string& name) {
  return std::string(LUMIO_SOURCE_DIR) + "/testdata/svg/" + name + ".png";
}

TEST(SvgIcons, MatchGoldens) {
  // Per-channel tolerance 3: goldens are stored unpremultiplied (a round trip
  // through straight alpha moves faint pixels by up to 1), and libm's
  // trigonometry differs slightly between C libraries (glibc, MinGW), which
  // can move an anti-aliased edge pixel by a level or two. A real change in
  // geometry moves edge pixels by tens of levels.
  constexpr int kTolerance = 3;
  bool update = std::getenv("LUMIO_UPDATE_GOLDENS") != nullptr;
  if (update) std::filesystem::create_directories(std::string(LUMIO_SOURCE_DIR) + "/testdata/svg");
  for (const Icon& icon : kIcons) {
    auto doc = Parse(iconSource(icon));
    ASSERT_TRUE(doc.has_value()) << icon.name;
    EXPECT_TRUE(doc->unsupported.empty()) << icon.name;
    EXPECT_TRUE(doc->current) << icon.name;
    for (int size : kSizes) {
      for (const Tint& tint : kTints) {
        std::string name = std::string(icon.name) + "-" + std::to_string(size) + "-" + tint.name;
        Pixels got = testing::Render(*doc, size, size, tint.color);
        if (update) {
          ASSERT_TRUE(testing::WritePng(goldenPath(name), got)) << name;
          continue;
        }
        Pixels want;
        ASSERT_TRUE(testing::ReadPng(goldenPath(name), &want)) << "missing golden " << name;
        ASSERT_EQ(want.w, size);
        ASSERT_EQ(want.h, size);
        int worst = 0;
        for (size_t i = 0; i < got.pix.size(); ++i)
          worst = std::max(worst, std::abs(got.pix[i] - want.pix[i]));
        EXPECT_LE(worst, kTolerance) << name;
      }
    }
  }
}

TEST(SvgIcons, MinusIsACentredRoundedBar) {
  auto doc = Parse(iconSource(kIcons[2]));
  ASSERT_TRUE(doc.has_value());
  Pixels p = testing::Render(*doc, 16, 16);
  // Scale 2/3: the bar spans x 3.33..12.67 plus round caps of radius 0.6, and
  // y 7.4..8.6, centred on the row boundary at y = 8.
  for (int x = 4; x <= 11; ++x) {
    EXPECT_GT(p.Alpha(x, 7), 140) << x;
    EXPECT_EQ(p.Alpha(x, 7), p.Alpha(x, 8)) << x;  // symmetric about y = 8
  }
  for (int y : {0, 5, 6, 9, 10, 15})
    for (int x = 0; x < 16; ++x) EXPECT_EQ(p.Alpha(x, y), 0) << x << "," << y;
  // Rounded ends: the end pixels are lighter than the middle, and the bar is
  // symmetric left to right.
  EXPECT_LT(p.Alpha(2, 7), p.Alpha(8, 7));
  EXPECT_EQ(p.Alpha(0, 7), 0);
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(p.Alpha(x, 7), p.Alpha(15 - x, 7), 1) << x;
}

TEST(SvgIcons, OneDocDrawnFromSeveralThreads) {
  // A parsed document is shared by every frame; drawing it concurrently (each
  // call takes its own pooled renderer) gives the same pixels as drawing alone.
  auto doc = Parse(iconSource(kIcons[9]));
  ASSERT_TRUE(doc.has_value());
  Pixels want = testing::Render(*doc, 48, 48);
  std::vector<Pixels> got(4);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < 20; ++k) got[t] = testing::Render(*doc, 48, 48);
      });
    }
  }
  for (const Pixels& p : got) EXPECT_EQ(p.pix, want.pix);
}

TEST(SvgIcons, AlertDotAndRing) {
  auto doc = Parse(iconSource(kIcons[7]));
  ASSERT_TRUE(doc.has_value());
  Pixels p = testing::Render(*doc, 48, 48);
  EXPECT_EQ(p.Alpha(24, 24 + 4), 0);  // hollow ring, between bar and dot
  EXPECT_EQ(p.Alpha(24, 32), 255);    // the dot (a nearly zero-length line with round caps)
  EXPECT_EQ(p.Alpha(24, 20), 255);    // the bar
  EXPECT_EQ(p.Alpha(24, 4), 255);     // the ring at the top
  EXPECT_EQ(p.Alpha(24, 0), 0);
}

}  // namespace
}  // namespace weft::svg
