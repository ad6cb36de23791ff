// PNG bytes decoded from memory equal what was written; bytes that are not a
// PNG are an error, not a crash.
#include "weft/internal/raster/png_io.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/file.h"

namespace weft::raster {
namespace {

// Round trip through a temporary file: the bytes are read back whole and the file removed before
// DecodePNG, so decoding works only from memory.
TEST(PNGTest, DecodesWhatWasWrittenFromMemory) {
  PNGImage img{3, 2, {}};
  // Six pixels of four bytes each fill the 3×2 image; every pixel differs, e.g. i = 5 gives {200,
  // 250, 5, 133}.
  for (int i = 0; i < 3 * 2; ++i) {
    img.Pix.insert(img.Pix.end(),
                   {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i), uint8_t(128 + i)});
  }
  const std::string path = base::TempDir() + "/weft-png-io-test-" + base::RandomName(8) + ".png";
  ASSERT_TRUE(WritePNG(path, img));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(path.c_str());
  auto got = DecodePNG(bytes);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->W, 3);
  EXPECT_EQ(got->H, 2);
  EXPECT_EQ(got->Pix, img.Pix);
}

// EncodePNG must produce exactly the bytes WritePNG stores on disk.
TEST(PNGTest, EncodedBytesAreTheFileWritten) {
  PNGImage img{2, 2, {10, 20, 30, 255, 0, 0, 0, 0, 255, 128, 1, 64, 7, 7, 7, 7}};
  const std::string path = base::TempDir() + "/weft-png-io-test-" + base::RandomName(8) + ".png";
  ASSERT_TRUE(WritePNG(path, img));
  auto file = base::ReadFile(path);
  std::remove(path.c_str());
  ASSERT_TRUE(file);
  auto bytes = EncodePNG(img);
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_EQ(*bytes, *file);
  EXPECT_EQ(DecodePNG(*bytes)->Pix, img.Pix);
  // A 4×4 image needs 64 bytes, so an empty buffer must make encoding fail.
  EXPECT_FALSE(EncodePNG(PNGImage{4, 4, {}}));  // fewer pixels than the size says
}

TEST(PNGTest, PremultipliedAndStraightAlphaConvertBothWays) {
  // straight → premultiplied → straight; colour under alpha 0 is lost.
  struct Case {
    // Premultiplying 200 at alpha 128 gives 200×128/255 ≈ 100.4 → 100, and undoing it gives
    // 100×255/128 ≈ 199.2 → 199, so a round trip can lose a step.
    std::array<uint8_t, 4> straight, premultiplied, back;
  } cases[] = {
      {{200, 100, 50, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
      {{200, 100, 50, 128}, {100, 50, 25, 128}, {199, 100, 50, 128}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}, {255, 255, 255, 1}},
      {{90, 80, 70, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 4> px = c.straight;
    Premultiply(px);
    EXPECT_EQ(px, c.premultiplied);
    Unpremultiply(px);
    EXPECT_EQ(px, c.back);
  }
}

TEST(PNGTest, BytesThatAreNotAPngAreAnError) {
  // An empty view and a PNG signature followed by junk must both fail.
  for (std::string_view bad : {std::string_view(), std::string_view("\x89PNG\r\n\x1a\n-cut")}) {
    auto got = DecodePNG(bad);
    ASSERT_FALSE(got);
    // rfind at position 0 checks that the message begins with the prefix.
    EXPECT_EQ(got.error().Message().rfind("weft: png: ", 0), 0u) << got.error().Message();
  }
}

}  // namespace
}  // namespace weft::raster
