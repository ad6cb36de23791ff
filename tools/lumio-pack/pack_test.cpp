/*
 * Tests Pack end to end on a temporary app folder and stub. It checks that the output opens as a
 * bundle with the right counts and starts with the stub byte for byte. It also checks that the
 * system's tar lists the payload correctly and that a second run gives the same bytes. Bad inputs
 * must give their messages without leaving temporary files, and a signed stub must be carried over
 * correctly.
 */
#include "tools/lumio-pack/pack.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/testing/pe_image.h"

namespace lumio::pack {
namespace {

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::MkdirTemp("", "pack-test-*").value();
    app_ = base::path::Join(dir_, "app");
    ASSERT_TRUE(base::MkdirAll(base::path::Join({app_, "resources", "deep"})));
    Put("Lumio.exe", "MZ app");
    Put("icon.png", std::string(3000, 'i'));
    Put("resources/deep/data.bin", std::string(70000, 'd'));
    // A path longer than the 100-byte name field of a plain tar header; the listing must still
    // show the full name.
    std::string long_dir = std::string(60, 'x') + "/" + std::string(60, 'y');
    ASSERT_TRUE(base::MkdirAll(base::path::Join(app_, long_dir)));
    Put(long_dir + "/" + std::string(90, 'z') + ".txt", "long");
    // A non-ASCII name, looked for in the listing below.
    Put("资源.txt", "unicode");
    // The executable bit must appear in the listing as rwxr-xr-x.
    ASSERT_TRUE(base::Chmod(base::path::Join(app_, "Lumio.exe"), 0755));
    stub_ = base::path::Join(dir_, "lumio-setup.exe");
    // A 5002-byte stub, which the test expects back unchanged at the start of the setup file.
    ASSERT_TRUE(base::WriteFile(stub_, "MZ" + std::string(5000, 's')));
    opts_.stub = stub_;
    opts_.appDir = app_;
    opts_.out = base::path::Join(dir_, "Lumio-Setup.exe");
    opts_.meta = {"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 0, 0};
    // A low level keeps the test fast.
    opts_.level = 3;
  }
  void TearDown() override { (void)base::RemoveAll(dir_); }
  void Put(const std::string& rel, const std::string& data) {
    ASSERT_TRUE(base::WriteFile(base::path::Join(app_, rel), data));
  }
  // Lists the payload with the system's tar, as an independent reader.
  std::string TarListing(const installer::Bundle& b) {
    std::string all = base::ReadFile(b.Path).value();
    std::string payload = all.substr(b.PayloadOffset, b.PayloadSize);
    unsigned long long size = ZSTD_getFrameContentSize(payload.data(), payload.size());
    std::string tar_path = base::path::Join(dir_, "payload.tar");
    std::string raw;
    // A streamed frame need not record its content size. In that case up to 64 MiB is allowed for
    // the decompressed tar.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) {
      raw.resize(64 << 20);
    } else {
      raw.resize(size);
    }
    size_t n = ZSTD_decompress(raw.data(), raw.size(), payload.data(), payload.size());
    EXPECT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
    raw.resize(n);
    EXPECT_TRUE(base::WriteFile(tar_path, raw));
    std::string cmd = "tar -tvf " + tar_path + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
  }
  std::string dir_, app_, stub_;
  PackOptions opts_;
};

TEST_F(PackTest, WritesAnOpenableReproducibleSetup) {
  auto r = Pack(opts_);
  ASSERT_TRUE(r) << r.error().Message();
  const auto& b = r->bundle;
  EXPECT_EQ(b.StubSize, 5002);
  // Five files: the executable, icon.png, data.bin, the long-named text file and the non-ASCII
  // one. Folders are not counted.
  EXPECT_EQ(b.Meta.FileCount, 5);
  // 6 + 3000 + 70000 + 4 + 7 = 73017 bytes, the sum of the five file sizes.
  EXPECT_EQ(b.Meta.InstalledSize, 6 + 3000 + 70000 + 4 + 7);
  EXPECT_EQ(b.Meta.Publisher, "tallow808");
  std::string first = base::ReadFile(opts_.out).value();
  EXPECT_EQ(first.substr(0, 5002), base::ReadFile(stub_).value());

  std::string listing = TarListing(b);
  // Owner 0/0 and a zero timestamp show fixed header fields, which the reproducibility check below
  // depends on.
  EXPECT_NE(listing.find("-rwxr-xr-x 0/0               6 1970-01-01 00:00 Lumio.exe"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("resources/deep/data.bin"), std::string::npos);
  EXPECT_NE(listing.find(std::string(90, 'z') + ".txt"), std::string::npos);
  EXPECT_NE(listing.find("资源.txt"), std::string::npos);
  // Directories come before their contents, in sorted order.
  EXPECT_LT(listing.find("resources/\n"), listing.find("resources/deep/data.bin"));

  ASSERT_TRUE(Pack(opts_));
  EXPECT_EQ(base::ReadFile(opts_.out).value(), first);  // equal input, equal bytes
}

TEST_F(PackTest, ClearErrors) {
  auto missing = opts_;
  missing.stub = base::path::Join(dir_, "nope.exe");
  EXPECT_NE(Pack(missing).error().Message().find("cannot read the stub"), std::string::npos);

  ASSERT_TRUE(Pack(opts_));
  auto twice = opts_;
  twice.stub = opts_.out;
  twice.out = base::path::Join(dir_, "again.exe");
  // A finished setup file passed as the stub is rejected because it opens as a bundle.
  EXPECT_NE(Pack(twice).error().Message().find("already carries a payload"), std::string::npos);

  auto noexe = opts_;
  noexe.meta.ExeName = "Other.exe";
  EXPECT_NE(Pack(noexe).error().Message().find("has no Other.exe"), std::string::npos);

  // Any symbolic link is refused, whatever it points to.
  ASSERT_EQ(::symlink("/etc/passwd", base::path::Join(app_, "link").c_str()), 0);
  auto r = Pack(opts_);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("only regular files and folders"), std::string::npos);
  ASSERT_TRUE(base::Remove(base::path::Join(app_, "link")));

  ASSERT_TRUE(base::WriteFile(base::path::Join(app_, "locked.bin"), "x"));
  // A file that cannot be read makes packing fail while reading, after the temporary file already
  // exists.
  ASSERT_TRUE(base::Chmod(base::path::Join(app_, "locked.bin"), 0));
  if (::geteuid() != 0) {  // root reads anything
    EXPECT_FALSE(Pack(opts_));
  }
  // No temporary files are left next to the output after failures.
  auto names = base::ListDir(dir_).value();
  for (const auto& n : names) EXPECT_FALSE(n.ends_with(".tmp")) << n;
}

TEST_F(PackTest, SignedStub) {
  namespace t = installer::testing;
  std::string stub = t::MakePeImage();
  const size_t table = t::AppendCertificateTable(stub, 200);
  ASSERT_TRUE(base::WriteFile(stub_, stub));
  auto r = Pack(opts_);
  ASSERT_TRUE(r) << r.error().Message();
  // The test expects 208 for a table appended with 200, at the offset that AppendCertificateTable
  // returned.
  EXPECT_EQ(r->bundle.Meta.StubSignatureSize, 208);
  EXPECT_EQ(r->bundle.StubSignature,
            (installer::CertificateTable{static_cast<int64_t>(table), 208}));
  // The setup file's header names no signature, so that signing tools sign all of it.
  std::string setup = base::ReadFile(opts_.out).value();
  std::string want = stub;
  t::SetSecurityEntry(want, 0, 0);
  // Apart from the zeroed security entry, the stub is copied byte for byte.
  EXPECT_EQ(setup.substr(0, stub.size()), want);

  struct Case {
    const char* what;
    void (*damage)(std::string&);
    const char* message;
  } cases[] = {
      {"table not at the end", [](std::string& s) { s += "overlay"; },
       "that does not end the file"},
      {"entry of size zero", [](std::string& s) { t::SetSecurityEntry(s, 1024, 0); },
       "that does not end the file"},
      {"damaged table", [](std::string& s) { t::Put16(s, 1024 + 6, 9); },
       "签名证书表已损坏：偏移 1024 处的条目类型未知"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = stub;
    c.damage(bad);
    ASSERT_TRUE(base::WriteFile(stub_, bad));
    auto f = Pack(opts_);
    ASSERT_FALSE(f);
    EXPECT_NE(f.error().Message().find(c.message), std::string::npos) << f.error().Message();
  }
}

}  // namespace
}  // namespace lumio::pack
