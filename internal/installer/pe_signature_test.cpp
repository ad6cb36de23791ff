/*
 * Tests the PE header parser, the certificate-table walker and the streaming checksum against
 * images built by MakePeImage. Each test damages one field at a time to show that the parser
 * rejects it. The certificate walker reads from an in-memory file through MemoryReader, and the
 * checksum is checked for a fixed value and for independence from how the input is split into
 * pieces.
 */
#include "internal/installer/pe_signature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/installer/testing/pe_image.h"

namespace lumio::installer {
namespace {

using testing::kImageChecksum;
using testing::kImageSecurityEntry;
using testing::MakePeImage;
using testing::Put16;
using testing::Put32;

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Captures `file` by reference, so the string must outlive the returned reader. A read that would
// extend past the end fails with "short read".
ReadAtFn MemoryReader(const std::string& file) {
  return [&file](void* buf, size_t n, int64_t offset) -> base::Status {
    if (offset < 0 || static_cast<size_t>(offset) + n > file.size())
      return base::Fail("short read");
    std::memcpy(buf, file.data() + offset, n);
    return {};
  };
}

TEST(PeSignatureTest, FindsTheFieldsSigningRewrites) {
  std::string image = MakePeImage();
  auto f = ParsePeSignatureFields(Bytes(image));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->checksumOffset, static_cast<int64_t>(kImageChecksum));
  EXPECT_EQ(f->securityEntryOffset, static_cast<int64_t>(kImageSecurityEntry));
  EXPECT_EQ(f->tableOffset, 0u);
  EXPECT_EQ(f->tableSize, 0u);

  // Appends a signature with 13 data bytes. The table is 8 + 13 = 21 bytes, padded to 24.
  const size_t at = testing::AppendCertificateTable(image, 13);
  f = ParsePeSignatureFields(Bytes(image));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->tableOffset, at);
  EXPECT_EQ(f->tableSize, 24u);  // 8 + 13 rounded up to eight

  std::string copy = image;
  std::span<unsigned char> head(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
  StoreSecurityEntry(head, *f, 0, 0);
  // Zeroing the entry restores the original header. The appended table starts at offset 1024, so
  // the result must equal a fresh image followed by the table bytes.
  EXPECT_EQ(copy, MakePeImage() + image.substr(1024));
}

TEST(PeSignatureTest, NotAnImage) {
  struct Case {
    const char* what;
    void (*damage)(std::string&);
  } cases[] = {
      {"no MZ", [](std::string& b) { b[0] = 'X'; }},
      {"PE header beyond the bytes read", [](std::string& b) { Put32(b, 0x3C, 5000); }},
      {"PE header offset near 4 GiB", [](std::string& b) { Put32(b, 0x3C, 0xFFFFFFF0); }},
      {"no PE signature", [](std::string& b) { b[0x81] = 'X'; }},
      {"unknown optional header", [](std::string& b) { Put16(b, 0x98, 0x107); }},
      {"four data directories", [](std::string& b) { Put32(b, 0x98 + 108, 4); }},
      {"optional header too short", [](std::string& b) { Put16(b, 0x94, 112 + 32); }},
      {"cut short", [](std::string& b) { b.resize(0xC0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = MakePeImage();
    c.damage(b);
    EXPECT_FALSE(ParsePeSignatureFields(Bytes(b)));
  }
  // A PE32 image has its directories 16 bytes earlier.
  std::string pe32 = MakePeImage();
  Put16(pe32, 0x98, 0x10B);
  // In PE32 the directory count lives at opt+92, which is 16 bytes earlier than in PE32+.
  Put32(pe32, 0x98 + 92, 16);
  auto f = ParsePeSignatureFields(Bytes(pe32));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->securityEntryOffset, static_cast<int64_t>(kImageSecurityEntry - 16));
}

TEST(PeSignatureTest, WalksCertificateEntries) {
  std::string file = MakePeImage();
  const size_t first = testing::AppendCertificateTable(file, 13);
  // A second entry (an X.509 certificate) after the first one's padding.
  std::string second(16, 'x');
  Put32(second, 0, 16);
  Put16(second, 4, 0x0100);
  Put16(second, 6, 1);
  file += second;
  // The table size is 24 + 16, so the walk ends exactly after the second entry.
  auto entries = ReadCertificateEntries(MemoryReader(file), first, 24 + 16);
  ASSERT_TRUE(entries) << entries.error().Message();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].offset, static_cast<int64_t>(first));
  // The stored length is 21, without the padding; the second entry is still found at first + 24.
  EXPECT_EQ((*entries)[0].length, 21u);
  EXPECT_EQ((*entries)[0].type, kCertTypePkcsSignedData);
  EXPECT_EQ((*entries)[1].offset, static_cast<int64_t>(first + 24));
  EXPECT_EQ((*entries)[1].type, 1);

  struct Case {
    const char* what;
    int64_t size;
    void (*damage)(std::string&, size_t);
    const char* message;
  } cases[] = {
      {"empty", 0, nullptr, "签名证书表为空"},
      {"shorter than a header", 6, nullptr, "签名证书表已损坏：偏移 1024 处的条目不完整"},
      {"length below a header", 24, [](std::string& b, size_t at) { Put32(b, at, 7); },
       "签名证书表已损坏：偏移 1024 处的条目长度 7 不符"},
      {"length past the table", 24, [](std::string& b, size_t at) { Put32(b, at, 25); },
       "签名证书表已损坏：偏移 1024 处的条目长度 25 不符"},
      {"huge length", 24, [](std::string& b, size_t at) { Put32(b, at, 0xFFFFFFFF); },
       "签名证书表已损坏：偏移 1024 处的条目长度 4294967295 不符"},
      {"unknown revision", 24, [](std::string& b, size_t at) { Put16(b, at + 4, 0x300); },
       "签名证书表已损坏：偏移 1024 处的条目类型未知"},
      {"unknown type", 24, [](std::string& b, size_t at) { Put16(b, at + 6, 9); },
       "签名证书表已损坏：偏移 1024 处的条目类型未知"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = file;
    if (c.damage) c.damage(b, first);
    auto r = ReadCertificateEntries(MemoryReader(b), first, c.size);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.message);
  }
  // Read errors pass through unchanged.
  auto past = ReadCertificateEntries(MemoryReader(file), file.size() - 4, 24);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().Message(), "short read");
}

TEST(PeSignatureTest, ChecksumMatchesTheSigningTools) {
  // osslsigncode computes 0x00000ACC for this image ("Calculated PE checksum").
  std::string image = MakePeImage();
  PeChecksum whole(kImageChecksum);
  whole.Add(Bytes(image));
  EXPECT_EQ(whole.Finish(), 0x00000ACCu);

  // The stored checksum does not count, and pieces of odd sizes give the same sum.
  Put32(image, kImageChecksum, 0xDEADBEEF);
  // Three more bytes make the length odd, so the last byte is still pending when Finish runs.
  image += "odd";
  PeChecksum full(kImageChecksum), pieces(kImageChecksum);
  full.Add(Bytes(image));
  // Step sizes run 1, 4, 13, 40, 121, 364, 75 and so on, mixing odd and even pieces so that a word
  // often straddles two Add calls.
  for (size_t at = 0, step = 1; at < image.size(); at += step, step = step * 3 % 509 + 1) {
    pieces.Add(Bytes(image.substr(at, step)));
  }
  EXPECT_EQ(pieces.Finish(), full.Finish());
  PeChecksum zeroed(kImageChecksum);
  Put32(image, kImageChecksum, 0);
  zeroed.Add(Bytes(image));
  // A stored value of 0 and one of 0xDEADBEEF give the same sum, since those four bytes are
  // skipped.
  EXPECT_EQ(zeroed.Finish(), full.Finish());
}

}  // namespace
}  // namespace lumio::installer
