// PNG bytes decoded from memory equal what was written; bytes that are not a
// PNG are an error, not a crash.
#include "weft/internal/raster/png_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/file.h"

namespace weft::raster {
namespace {

TEST(PNGTest, DecodesWhatWasWrittenFromMemory) {
  PNGImage img{3, 2, {}};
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

TEST(PNGTest, BytesThatAreNotAPngAreAnError) {
  for (std::string_view bad : {std::string_view(), std::string_view("\x89PNG\r\n\x1a\n-cut")}) {
    auto got = DecodePNG(bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message().rfind("weft: png: ", 0), 0u) << got.error().Message();
  }
}

}  // namespace
}  // namespace weft::raster
