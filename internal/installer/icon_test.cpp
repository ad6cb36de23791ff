/*
 * Tests the icon builder by generating PNGs with libpng, passing them through BuildWinICO or
 * renderIconEntries, and reading the bytes back with small little-endian helpers. The layout test
 * walks the ICO directory and every entry header. The other tests read single bitmap pixels
 * through dibPixel to check mask bits, bottom-up row order, stretching, colour accuracy and
 * averaging of fine detail. The versioned-icon tests work in a temporary directory opened as a
 * Root, created in SetUp and deleted in TearDown.
 */
#include "internal/installer/icon.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "base/file.h"
#include "base/path.h"

namespace lumio::installer {
namespace {

// Reads a little-endian 32-bit value at byte offset `at`, starting from the highest byte; bytes 28
// 00 00 00 give 40.
uint32_t u32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
// Little-endian 16-bit read, low byte first.
uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint8_t byte(const std::string& s, size_t at) { return static_cast<uint8_t>(s[at]); }

// A straight-alpha RGBA PNG whose pixels come from `px(x, y)`.
std::string makePNG(int w, int h, const std::function<std::array<uint8_t, 4>(int, int)>& px) {
  // Fills a tightly packed RGBA buffer row by row, which matches a row stride of 0 in the libpng
  // write call.
  std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto p = px(x, y);
      std::memcpy(&buf[(static_cast<size_t>(y) * w + x) * 4], p.data(), 4);
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed. The second call writes into
  // a buffer of that size, and the result is trimmed to the bytes actually written.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, buf.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, buf.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string solidPNG(int w, int h, std::array<uint8_t, 4> c) {
  return makePNG(w, h, [c](int, int) { return c; });
}

// Decodes a PNG entry to straight RGBA; also reports the file's colour type.
std::vector<uint8_t> decodeEntryPNG(const std::string& data, int* w, int* h, int* color_type) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // The colour type is taken from byte 25 of the file: 8 signature bytes, the 4-byte IHDR length
  // and tag, 4-byte width, 4-byte height and 1-byte bit depth come before it.
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, data.data(), data.size()));
  *w = img.width;
  *h = img.height;
  *color_type = data.size() > 25 ? byte(data, 25) : -1;  // IHDR colour type
  img.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE uses the RGBA format just set, so the buffer holds w*h*4 bytes whatever the
  // file stores.
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.data(), 0, nullptr));
  return out;
}

// Pixel (x, y) of a bitmap entry (y counted from the top of the picture),
// as red, green, blue, alpha, plus its mask bit.
struct DibPixel {
  uint8_t r, g, b, a;
  bool mask;
};
DibPixel dibPixel(const std::string& e, int x, int y) {
  const int w = static_cast<int>(u32(e, 4));
  // The header stores twice the real height, counting the AND mask as a second image, so the value
  // is halved.
  const int h = static_cast<int>(u32(e, 8)) / 2;
  // Mask rows are padded to whole 32-bit words; a width of 24 needs 24 bits, which rounds up to
  // 32, so 4 bytes.
  const int m = 4 * ((w + 31) / 32);
  // Rows are stored bottom-up, so picture row y is stored row h-1-y.
  const int row = h - 1 - y;
  const size_t at = 40 + (static_cast<size_t>(row) * w + x) * 4;
  // The mask starts after the 40-byte header and all h*w*4 colour bytes.
  const size_t mask_at = 40 + static_cast<size_t>(h) * w * 4 + static_cast<size_t>(row) * m;
  // The stored order is BGRA, so red is at +2 and blue at +0. In the mask, the most significant
  // bit is the leftmost pixel.
  return {byte(e, at + 2), byte(e, at + 1), byte(e, at), byte(e, at + 3),
          (byte(e, mask_at + x / 8) & (0x80 >> (x % 8))) != 0};
}

TEST(IconTest, FileLayoutFollowsTheDirectory) {
  // A 1024-pixel gradient with a transparent left half gives every entry real content, so the
  // offsets and lengths can be checked.
  const std::string png = makePNG(1024, 1024, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 4), 90,
                                  static_cast<uint8_t>(x < 512 ? 0 : 255)};
  });
  auto ico = BuildWinICO(png);
  ASSERT_TRUE(ico) << ico.error().Message();
  const std::string& f = *ico;
  EXPECT_EQ(u16(f, 0), 0);
  EXPECT_EQ(u16(f, 2), 1);
  ASSERT_EQ(u16(f, 4), 7);

  // Entry data starts after the 6-byte header and seven 16-byte directory records: 6 + 7*16 = 118.
  size_t expect_offset = 118;
  for (size_t k = 0; k < kIconSizes.size(); ++k) {
    SCOPED_TRACE(kIconSizes[k]);
    const size_t d = 6 + 16 * k;
    const uint32_t s = kIconSizes[k];
    // 256 does not fit in the byte, so it is written as 0.
    EXPECT_EQ(byte(f, d), s == 256 ? 0 : s);
    EXPECT_EQ(byte(f, d + 1), s == 256 ? 0 : s);
    EXPECT_EQ(byte(f, d + 2), 0);
    EXPECT_EQ(byte(f, d + 3), 0);
    EXPECT_EQ(u16(f, d + 4), 1);
    EXPECT_EQ(u16(f, d + 6), 32);
    const uint32_t len = u32(f, d + 8);
    EXPECT_EQ(u32(f, d + 12), expect_offset);
    const std::string entry = f.substr(u32(f, d + 12), len);
    if (s == 256) {
      EXPECT_EQ(entry.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      int w = 0, h = 0, ct = 0;
      decodeEntryPNG(entry, &w, &h, &ct);
      EXPECT_EQ(w, 256);
      EXPECT_EQ(h, 256);
      EXPECT_EQ(ct, PNG_COLOR_TYPE_RGBA);
    } else {
      const uint32_t m = 4 * ((s + 31) / 32);
      // A bitmap entry is the header, s*s*4 colour bytes and s mask rows of m bytes. For 16 this
      // is 40 + 1024 + 64 = 1128.
      EXPECT_EQ(len, 40 + s * 4 * s + s * m);
      EXPECT_EQ(u32(entry, 0), 40u);
      EXPECT_EQ(u32(entry, 4), s);
      EXPECT_EQ(u32(entry, 8), 2 * s);
      EXPECT_EQ(u16(entry, 12), 1);
      EXPECT_EQ(u16(entry, 14), 32);
      EXPECT_EQ(u32(entry, 16), 0u);
      // The image-size field counts colour and mask bytes together.
      EXPECT_EQ(u32(entry, 20), s * (4 * s + m));
      // The resolution and colour-count fields at offsets 24 to 39 must all be zero.
      for (size_t i = 24; i < 40; ++i) EXPECT_EQ(byte(entry, i), 0) << i;
    }
    expect_offset += len;
  }
  EXPECT_EQ(u32(f, 6 + 8), 1128u);  // 40 + 16*64 + 16*4
  EXPECT_EQ(f.size(), expect_offset);
}

TEST(IconTest, MaskBitsAndPaddingFor24Pixels) {
  // Left half transparent, right half opaque: at 24 pixels the mask rows are
  // 4 bytes (24 bits used, 8 padding bits that stay 0).
  const std::string png = makePNG(96, 96, [](int x, int) {
    return x < 48 ? std::array<uint8_t, 4>{0, 0, 0, 0} : std::array<uint8_t, 4>{200, 10, 20, 255};
  });
  auto entries = renderIconEntries(png);
  ASSERT_TRUE(entries) << entries.error().Message();
  // Index 1 is the 24-pixel entry, following the order of kIconSizes.
  const std::string& e = (*entries)[1];
  ASSERT_EQ(u32(e, 4), 24u);
  const size_t mask_at = 40 + 24 * 24 * 4;
  ASSERT_EQ(e.size(), mask_at + 24 * 4);
  for (int row = 0; row < 24; ++row) {
    SCOPED_TRACE(row);
    const size_t r = mask_at + row * 4;
    // Pixels 0..9 are fully transparent, 14..23 opaque; the kernel's edge
    // lies between them.
    EXPECT_EQ(byte(e, r), 0xff);
    // Pixels 8 and 9 are the top two bits of the second byte and must be set; pixels 14 and 15 are
    // its bottom two bits and must be clear.
    EXPECT_EQ(byte(e, r + 1) & 0xc0, 0xc0);
    EXPECT_EQ(byte(e, r + 1) & 0x03, 0);
    // Byte 2 covers pixels 16 to 23, which are all opaque, so every bit is clear.
    EXPECT_EQ(byte(e, r + 2), 0);
    EXPECT_EQ(byte(e, r + 3), 0);  // padding
    auto clear = dibPixel(e, 0, row);
    // A fully transparent pixel is stored as all zeros, with its mask bit set.
    EXPECT_EQ(clear.r | clear.g | clear.b | clear.a, 0);
    EXPECT_TRUE(clear.mask);
    auto solid = dibPixel(e, 23, row);
    EXPECT_EQ(solid.a, 255);
    EXPECT_EQ(solid.r, 200);
    EXPECT_EQ(solid.g, 10);
    EXPECT_EQ(solid.b, 20);
    EXPECT_FALSE(solid.mask);
  }
}

TEST(IconTest, RowsAreStoredBottomUp) {
  const std::string png = makePNG(32, 32, [](int, int y) {
    return y < 16 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{0, 255, 0, 255};
  });
  auto entries = renderIconEntries(png);
  ASSERT_TRUE(entries);
  const std::string& e = (*entries)[2];  // 32 pixels: no resampling blur
  // The first stored row is the picture's bottom row (green), BGRA order.
  EXPECT_EQ(byte(e, 40), 0);
  EXPECT_EQ(byte(e, 41), 255);
  EXPECT_EQ(byte(e, 42), 0);
  EXPECT_EQ(byte(e, 43), 255);
  // Stored row 31 is the picture's top row, which is blue, and its B byte comes first.
  const size_t last_row = 40 + 31 * 32 * 4;
  EXPECT_EQ(byte(e, last_row), 255);  // blue
  EXPECT_EQ(byte(e, last_row + 1), 0);
}

TEST(IconTest, NonSquareSourceIsStretched) {
  // 64x16: left half red, right half blue. Stretched onto 32x32 the split
  // stays in the middle of every row.
  const std::string png = makePNG(64, 16, [](int x, int) {
    return x < 32 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
  });
  auto entries = renderIconEntries(png);
  ASSERT_TRUE(entries);
  const std::string& e = (*entries)[2];
  for (int y : {0, 15, 31}) {
    auto left = dibPixel(e, 0, y), right = dibPixel(e, 31, y);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 255);
    // Pixels 14 and 17 lie just inside each half, so the colour edge must not have drifted toward
    // the middle.
    EXPECT_EQ(dibPixel(e, 14, y).r, 255);
    EXPECT_EQ(dibPixel(e, 17, y).b, 255);
  }
}

TEST(IconTest, FlatColourStaysExactAtEverySize) {
  struct Case {
    std::array<uint8_t, 4> colour;
    int color_type;  // of the 256-pixel PNG
  } cases[] = {{{10, 200, 30, 255}, PNG_COLOR_TYPE_RGB}, {{40, 80, 160, 128}, PNG_COLOR_TYPE_RGBA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.colour[3]));
    auto entries = renderIconEntries(solidPNG(100, 37, c.colour));
    ASSERT_TRUE(entries);
    // Stopping at k + 1 skips the last size, whose entry is a PNG rather than a bitmap.
    for (size_t k = 0; k + 1 < kIconSizes.size(); ++k) {
      const int s = kIconSizes[k];
      // Sampling every fifth row and every third column still spreads the checks across the whole
      // square.
      for (int y = 0; y < s; y += 5) {
        for (int x = 0; x < s; x += 3) {
          auto p = dibPixel((*entries)[k], x, y);
          // Premultiplied resampling and back loses at most one step.
          EXPECT_NEAR(p.r, c.colour[0], 1);
          EXPECT_NEAR(p.g, c.colour[1], 1);
          EXPECT_NEAR(p.b, c.colour[2], 1);
          EXPECT_EQ(p.a, c.colour[3]);
        }
      }
    }
    int w = 0, h = 0, ct = 0;
    // Entry 6 is the 256-pixel PNG.
    auto pix = decodeEntryPNG((*entries)[6], &w, &h, &ct);
    EXPECT_EQ(ct, c.color_type);
    EXPECT_NEAR(pix[0], c.colour[0], 1);
    EXPECT_EQ(pix[3], c.colour[3]);
  }
}

TEST(IconTest, ShrinkingAveragesFineDetail) {
  // Alternating black and white columns must shrink to grey, not to a
  // moiré of whichever columns a narrow kernel happens to hit.
  auto entries = renderIconEntries(makePNG(1024, 64, [](int x, int) {
    // The 16-pixel entry squeezes 64 source columns into each output pixel, so a proper average of
    // these alternating columns lands near 128.
    uint8_t v = x % 2 ? 255 : 0;
    return std::array<uint8_t, 4>{v, v, v, 255};
  }));
  ASSERT_TRUE(entries);
  for (int x = 0; x < 16; ++x) EXPECT_NEAR(dibPixel((*entries)[0], x, 8).g, 128, 3) << x;
}

TEST(IconTest, EncodeDIBOfSmallImage) {
  // 3x2, premultiplied: top row transparent, half-transparent grey, opaque
  // red; bottom row opaque blue, transparent, opaque white.
  RgbaImage img{3, 2, {0, 0, 0,   0,   64, 64, 64, 128, 255, 0,   0,   255,  //
                       0, 0, 255, 255, 0,  0,  0,  0,   255, 255, 255, 255}};
  // Three pixels of 4 bytes make 12-byte colour rows, and 3 mask bits round up to one 4-byte word
  // per row.
  const std::string e = encodeIconDIB(img);
  ASSERT_EQ(e.size(), 40u + 2 * 12 + 2 * 4);
  EXPECT_EQ(u32(e, 20), 2u * (12 + 4));
  const std::string rows = e.substr(40, 24);
  const std::string want_rows(
      "\xff\x00\x00\xff"
      "\x00\x00\x00\x00"
      "\xff\xff\xff\xff"  // bottom row first
      "\x00\x00\x00\x00"
      "\x80\x80\x80\x80"
      "\x00\x00\xff\xff",
      24);
  // The half-transparent grey comes back as 0x80 in every channel: the stored colour is no longer
  // premultiplied, since 64*255/128 = 127.5 rounds to 128.
  EXPECT_EQ(rows, want_rows);
  // The mask rows are bottom-up as well. The bottom row's transparent middle pixel sets 0x40, and
  // the top row's transparent first pixel sets 0x80. The half-transparent pixel leaves its bit
  // clear.
  EXPECT_EQ(e.substr(64), std::string("\x40\x00\x00\x00\x80\x00\x00\x00", 8));
}

TEST(IconTest, InvalidPNGFails) {
  // Neither arbitrary text nor an empty input decodes as a PNG.
  EXPECT_FALSE(BuildWinICO("not a png"));
  EXPECT_FALSE(BuildWinICO(""));
  // A header announcing 100000 x 100000 pixels is refused before any
  // allocation (the width and height fields sit at offsets 16 and 20).
  std::string huge = makePNG(1, 1, [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 255}; });
  const uint32_t n = 100000;
  for (size_t at : {16u, 20u}) {
    // Writes 100000 as big-endian into the IHDR width at offset 16 and the height at offset 20.
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>(n >> (24 - 8 * i));
  }
  // Fix the IHDR checksum so only the size is wrong.
  uint32_t crc =
      static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  auto r = BuildWinICO(huge);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "png: image too large");
}

class VersionedIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own fresh temporary directory, opened as the Root that versionedIcon
    // reads.
    auto d = base::MkdirTemp(base::TempDir(), "icon-test-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    auto r = base::Root::Open(dir_);
    ASSERT_TRUE(r);
    root_ = std::move(*r);
  }
  void TearDown() override {
    // The root is closed before its directory is deleted.
    root_.Close();
    base::RemoveAll(dir_);
  }
  std::string dir_;
  base::Root root_;
};

TEST_F(VersionedIconTest, NameIsFirstFourDigestBytes) {
  // SHA-256("abc") = ba7816bf 8f01cfea ...
  EXPECT_EQ(versionedIconName("abc"), "lumio-icon-ba7816bf.ico");
}

TEST_F(VersionedIconTest, NoIconGivesNothing) {
  auto v = versionedIcon(root_);
  EXPECT_TRUE(v.name.empty());
  EXPECT_TRUE(v.ico.empty());
  ASSERT_TRUE(root_.WriteFile("icon.png", ""));  // empty counts as missing
  EXPECT_TRUE(versionedIcon(root_).name.empty());
  ASSERT_TRUE(root_.WriteFile("icon.png", "garbage"));  // undecodable
  EXPECT_TRUE(versionedIcon(root_).name.empty());
}

TEST_F(VersionedIconTest, FindsIconAndNamesItByContent) {
  // Two images that differ in a single blue value must get different names.
  const std::string a = solidPNG(8, 8, {1, 2, 3, 255});
  const std::string b = solidPNG(8, 8, {1, 2, 4, 255});
  ASSERT_TRUE(root_.MkdirAll("resources"));
  ASSERT_TRUE(root_.WriteFile("resources/icon.png", a));
  auto v = versionedIcon(root_);
  EXPECT_EQ(v.name, versionedIconName(a));
  EXPECT_EQ(v.ico, BuildWinICO(a).value());
  // A second call on unchanged files gives the same name.
  EXPECT_EQ(versionedIcon(root_).name, v.name);  // stable

  ASSERT_TRUE(root_.WriteFile("icon.png", b));  // the top-level file wins
  auto w = versionedIcon(root_);
  EXPECT_EQ(w.name, versionedIconName(b));
  EXPECT_NE(w.name, v.name);
  // The 8 hex digits keep the name at a fixed length whatever the content.
  EXPECT_EQ(w.name.size(), std::string("lumio-icon-12345678.ico").size());
}

}  // namespace
}  // namespace lumio::installer
