/*
 * Tests TarReader against archives built by the test tar writer, fed through a ByteReader that can
 * cap each read so that headers and data arrive in small pieces. ReadAll drives Next and Read the
 * way an extractor would and collects each header with its data. The cases cover ustar, pax and
 * GNU long names, the ustar prefix, skipping unread data, and the errors for bad checksums,
 * truncation and a header after a zero block.
 */
#include "internal/installer/tar_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::BuildTar;
using testing::LongName;
using testing::TarEntry;

// Hands out at most `step` bytes per read, to exercise block reassembly.
class StringReader : public ByteReader {
 public:
  StringReader(std::string data, size_t step = 1 << 20) : data_(std::move(data)), step_(step) {}
  base::Result<size_t> Read(void* buf, size_t n) override {
    // Each read is capped at the request, the step and what is left, so a read at the end returns
    // 0; with a step of 7 one 512-byte header takes 74 reads.
    n = std::min({n, step_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
};

struct Read {
  TarHeader hdr;
  std::string data;
};

base::Result<std::vector<Read>> ReadAll(ByteReader& src, bool read_data = true) {
  TarReader tr(src);
  std::vector<Read> out;
  for (;;) {
    Read r;
    auto more = tr.Next(r.hdr);
    if (!more) return base::Fail(more.error());
    if (!*more) return out;
    // 333 does not divide 512, so reads cross block boundaries; with read_data false no data is
    // read and Next must skip it.
    char buf[333];
    while (read_data) {
      auto n = tr.Read(buf, sizeof buf);
      if (!n) return base::Fail(n.error());
      if (*n == 0) break;
      r.data.append(buf, *n);
    }
    out.push_back(std::move(r));
  }
}

TEST(TarReader, ReadsUstarPaxAndGnuNamesWithTheirData) {
  const std::string long_pax = std::string(150, 'p') + "/file.txt";
  const std::string long_gnu = "dir/" + std::string(200, 'g');
  const std::string big(70000, 'z');
  std::vector<TarEntry> entries = {
      {.name = "Lumio.exe", .data = "MZ app", .mode = 0755},
      {.name = "res/", .type = '5', .mode = 0755},
      {.name = long_pax, .data = "pax data", .longName = LongName::kPax},
      {.name = long_gnu, .data = big, .longName = LongName::kGnu},
      {.name = "link", .type = '2', .linkname = "Lumio.exe"},
      {.name = "empty.txt", .data = ""},
  };
  // The same archive is read once in whole reads and once in 7-byte pieces, and both must give
  // identical entries.
  for (size_t step : {size_t{1} << 20, size_t{7}}) {
    StringReader src(BuildTar(entries), step);
    auto got = ReadAll(src);
    ASSERT_TRUE(got) << got.error().Message();
    ASSERT_EQ(got->size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ((*got)[i].hdr.name, entries[i].name);
      EXPECT_EQ((*got)[i].hdr.type, entries[i].type);
      EXPECT_EQ((*got)[i].data, entries[i].data);
    }
    EXPECT_EQ((*got)[0].hdr.mode, 0755u);
    EXPECT_EQ((*got)[4].hdr.linkname, "Lumio.exe");
  }
}

TEST(TarReader, SkipsUnreadDataAndJoinsTheUstarPrefix) {
  std::string tar = BuildTar({{.name = "a", .data = std::string(1000, 'a')}, {.name = "b"}});
  // Put "pre/fix" in the prefix field of the second header (offset 1536) and fix its checksum.
  char* h = tar.data() + 1536;
  // Offset 345 is the ustar prefix field; the checksum at 148 is summed with its own eight bytes
  // set to spaces, then written as six octal digits and a NUL.
  std::memcpy(h + 345, "pre/fix", 7);
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(h[i]);
  std::snprintf(h + 148, 8, "%06o", sum);
  StringReader src(tar);
  auto got = ReadAll(src, /*read_data=*/false);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1].hdr.name, "pre/fix/b");
}

TEST(TarReader, ReportsCorruptAndTruncatedArchives) {
  // The archive is 2560 bytes: the header at 0, 600 data bytes padded to 1024 from 512, then two
  // zero blocks from 1536; a cut at 300 falls in the header and a cut at 900 in the data, which
  // needs 1112 bytes.
  const std::string tar = BuildTar({{.name = "a.txt", .data = std::string(600, 'x')}});
  std::string bad_sum = tar;
  bad_sum[10] ^= 1;
  // A zero block followed by a real header, which must be rejected instead of being read as the
  // end.
  std::string zero_then_junk = std::string(512, '\0') + tar;
  struct Case {
    std::string name, data;
    base::Error want;
  } cases[] = {
      {"checksum", bad_sum, ErrTarHeader()},
      {"cut in header", tar.substr(0, 300), ErrTarUnexpectedEOF()},
      {"cut in data", tar.substr(0, 900), ErrTarUnexpectedEOF()},
      {"zero block then header", zero_then_junk, ErrTarHeader()},
  };
  for (auto& c : cases) {
    StringReader src(c.data);
    auto got = ReadAll(src);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(base::Is(got.error(), c.want)) << c.name << ": " << got.error().Message();
  }
  // A stream that just ends at a header boundary, or after one zero block, is a complete archive.
  for (std::string ok : {std::string(), tar.substr(0, 1536), tar.substr(0, 2048)}) {
    StringReader src(ok);
    EXPECT_TRUE(ReadAll(src)) << ok.size();
  }
}

}  // namespace
}  // namespace lumio::installer
