/*
 * Checks OpenBundle, the metadata and trailer encoders and Bundle::CopyStubTo against setup files
 * built byte by byte in a temporary directory that each test gets fresh and loses at teardown.
 * Unsigned files are stub, payload, metadata and EncodeTrailer output joined by Setup. Signed ones
 * come from testing::MakePeImage and testing::AppendCertificateTable, and SetSecurityEntry
 * rewrites the header's security directory entry to forge bad tables. Failures are checked by
 * exact message, or by identity with ErrNoPayload, so a changed wording breaks these tests.
 */
#include "internal/installer/bundle.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/testing/pe_image.h"

namespace lumio::installer {
namespace {

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MkdirTemp("", "bundle-test-*").value(); }
  void TearDown() override { (void)base::RemoveAll(dir_); }

  // Writes the bytes to a file of that name in the test directory and returns its path; a later
  // Put with the same name overwrites it, which the loops below rely on to reuse one name.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string p = base::path::Join(dir_, name);
    EXPECT_TRUE(base::WriteFile(p, bytes));
    return p;
  }
  // Lays out an unsigned setup file with nothing after the trailer, so the stub size is simply
  // whatever precedes the payload.
  static std::string Setup(const std::string& stub, const std::string& payload,
                           const std::string& meta) {
    return stub + payload + meta + EncodeTrailer(payload.size(), meta.size());
  }
  std::string dir_;
};

TEST_F(BundleTest, OpensAndReportsOffsets) {
  // StubSignatureSize stays 0, so the expected record below has no stubSignatureSize key.
  Metadata m{"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 8, 25393152};
  std::string meta = EncodeMetadata(m);
  EXPECT_EQ(
      meta,
      R"({"name":"Lumio","identifier":"dev.tallow.lumio","version":"0.4.0","arch":"amd64",)"
      R"("exeName":"Lumio.exe","publisher":"tallow808","fileCount":8,"installedSize":25393152})");
  // "MZstub" is 6 bytes and "PAYLOAD" 7, so the stub is 6 bytes and the payload starts at offset
  // 6; both sizes are counted back from the trailer at the file's end.
  auto b = OpenBundle(Put("setup.exe", Setup("MZstub", "PAYLOAD", meta)));
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(b->StubSize, 6);
  EXPECT_EQ(b->PayloadOffset, 6);
  EXPECT_EQ(b->PayloadSize, 7);
  EXPECT_EQ(b->Meta.Publisher, "tallow808");
  EXPECT_EQ(b->Meta.InstalledSize, 25393152);
  EXPECT_EQ(b->Meta.FileCount, 8);
}

TEST_F(BundleTest, RejectsBadFiles) {
  auto trailer = [](uint64_t p, uint64_t m) { return EncodeTrailer(p, m); };
  const std::string meta = "{}";
  // In "P+M over N" the file is 1 + 2 + 24 = 27 bytes while the trailer claims 2 + 2 + 24 = 28. "M
  // too big" is one byte over kMaxMetadataSize (1 << 20 = 1048576), "sum overflows" adds 1048576
  // to INT64_MAX, and UINT64_MAX does not fit a signed size. All of them give the same
  // damaged-trailer message, while a short file or a wrong magic counts as no payload at all.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // exact message, or a prefix when ending in '*'
  } cases[] = {
      {"23 bytes", std::string(23, 'x'), "未找到内嵌的安装数据包"},
      {"wrong magic", std::string(100, 'x'), "未找到内嵌的安装数据包"},
      {"P = 0", "stub" + meta + trailer(0, 2), "安装包尾部元数据已损坏"},
      {"P negative", "stub" + meta + trailer(UINT64_MAX, 2), "安装包尾部元数据已损坏"},
      {"M = 0", "stubP" + trailer(1, 0), "安装包尾部元数据已损坏"},
      {"M too big", "stubP" + meta + trailer(1, 1048577), "安装包尾部元数据已损坏"},
      {"P+M over N", "P" + meta + trailer(2, 2), "安装包尾部元数据已损坏"},
      {"sum overflows", "P" + meta + trailer(INT64_MAX, 1048576), "安装包尾部元数据已损坏"},
      {"not JSON", Setup("stub", "P", "{oops"), "解析安装包信息失败: *"},
      {"array", Setup("stub", "P", "[1,2]"), "解析安装包信息失败: *"},
      {"wrong type", Setup("stub", "P", R"({"name":5})"), "解析安装包信息失败: *"},
      {"fractional count", Setup("stub", "P", R"({"fileCount":8.5})"), "解析安装包信息失败: *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = OpenBundle(Put("bad.exe", c.bytes));
    ASSERT_FALSE(b);
    std::string want = c.message;
    // A '*' pattern fixes only the prefix, and the second check requires some parser detail after
    // it.
    if (want.ends_with('*')) {
      want.pop_back();
      EXPECT_TRUE(b.error().Message().starts_with(want)) << b.error().Message();
      EXPECT_GT(b.error().Message().size(), want.size());
    } else {
      EXPECT_EQ(b.error().Message(), want);
    }
  }
  // A one-byte file must give the ErrNoPayload error itself, so callers can test it with Is. A
  // missing file keeps its not-exist error instead of becoming "no payload".
  EXPECT_TRUE(Is(OpenBundle(Put("short.exe", "x")).error(), ErrNoPayload()));
  auto missing = OpenBundle(base::path::Join(dir_, "missing.exe"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::IsNotExist(missing.error()));
}

TEST_F(BundleTest, MetadataEdges) {
  // The largest metadata record that fits is accepted; null leaves every field empty.
  std::string big = "{\"name\":\"" + std::string(1048576 - 11, 'a') + "\"}";
  ASSERT_EQ(big.size(), 1048576u);
  auto b = OpenBundle(Put("big.exe", Setup("", "P", big)));
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(b->StubSize, 0);
  EXPECT_EQ(b->Meta.Name.size(), 1048565u);
  auto n = OpenBundle(Put("null.exe", Setup("stub", "P", "null")));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Meta.Name, "");
  EXPECT_EQ(n->Meta.InstalledSize, 0);
  // Unknown keys such as "extra" are skipped whatever their type, and a null string field is
  // accepted and left empty.
  auto extra =
      OpenBundle(Put("x.exe", Setup("s", "P", R"({"extra":[1],"version":"1.2","arch":null})")));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->Meta.Version, "1.2");
}

TEST_F(BundleTest, CopyStubToWritesOnlyTheStub) {
  // A stub of 'S' bytes is not a PE image, so CopyStubTo copies it unchanged. Its destination lies
  // two directories deep in directories that do not exist yet, so the copy must create them.
  std::string stub(200000, 'S');
  auto b = OpenBundle(Put("setup.exe", Setup(stub, "PAYLOAD", "{}")));
  ASSERT_TRUE(b);
  std::string dest = base::path::Join({dir_, "inst", "sub", "Uninstall.exe"});
  ASSERT_TRUE(b->CopyStubTo(dest));
  EXPECT_EQ(base::ReadFile(dest).value(), stub);
  ASSERT_TRUE(base::WriteFile(dest, "old uninstaller"));
  ASSERT_TRUE(b->CopyStubTo(dest));  // replaces an existing file
  EXPECT_EQ(base::ReadFile(dest).value(), stub);
  // The copy is not a setup file any more.
  EXPECT_TRUE(Is(OpenBundle(dest).error(), ErrNoPayload()));
  // Only the copy remains in its directory: the atomic write leaves no temporary file behind.
  EXPECT_EQ(base::ListDir(base::path::Dir(dest)).value(),
            std::vector<std::string>{"Uninstall.exe"});
}

TEST_F(BundleTest, CopyStubToFailsCleanlyOnShortSource) {
  // The Bundle claims a 100-byte stub in a 4-byte file. The copy must fail and leave its directory
  // empty; value() also requires that the directory exists.
  Bundle b{Put("short.exe", "tiny"), 100, 100, 1, {}};
  std::string dest = base::path::Join({dir_, "out", "Uninstall.exe"});
  EXPECT_FALSE(b.CopyStubTo(dest));
  EXPECT_TRUE(base::ListDir(base::path::Dir(dest)).value().empty());
}

// A setup file made from a PE stub and signed as a whole, as osslsigncode and
// signtool leave it: zero padding, then the certificate table.
struct SignedSetup {
  std::string bytes;
  int64_t payloadOffset = 0;
  size_t table = 0;  // the table's offset
  // The table's whole size as the header names it: AppendCertificateTable(…, 1000) yields 1008
  // bytes here.
  uint32_t tableSize = 0;
};

SignedSetup MakeSignedSetup(const std::string& stub, const std::string& meta = "{}") {
  SignedSetup s;
  // The 7-byte payload follows the stub directly, so payloadOffset equals the stub size, which is
  // 1024 for MakePeImage.
  s.bytes = stub + "PAYLOAD" + meta + EncodeTrailer(7, meta.size());
  s.payloadOffset = static_cast<int64_t>(stub.size());
  s.table = testing::AppendCertificateTable(s.bytes, 1000);
  s.tableSize = 1008;
  return s;
}

TEST_F(BundleTest, OpensSignedSetupFiles) {
  SignedSetup s = MakeSignedSetup(testing::MakePeImage());
  // The table ends the file; any zero padding lies before it.
  ASSERT_EQ(s.table, s.bytes.size() - s.tableSize);
  ASSERT_NE(s.table, s.bytes.size() - s.tableSize - 1);
  auto b = OpenBundle(Put("signed.exe", s.bytes));
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(b->StubSize, 1024);
  EXPECT_EQ(b->PayloadSize, 7);
  EXPECT_EQ(b->Signature, (CertificateTable{static_cast<int64_t>(s.table), s.tableSize}));
  EXPECT_EQ(b->StubSignature, CertificateTable{});

  // Once the signature is removed the padding stays behind; the file still opens.
  std::string removed = s.bytes.substr(0, s.table);
  testing::SetSecurityEntry(removed, 0, 0);
  // Stub, payload, "{}" and trailer take 1024 + 7 + 2 + 24 = 1057 bytes. Anything beyond is
  // leftover zero padding, which OpenBundle must step over to find the trailer.
  ASSERT_GT(removed.size(), 1024u + 7 + 2 + 24);  // there is padding before the table
  auto r = OpenBundle(Put("removed.exe", removed));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->PayloadSize, 7);
  EXPECT_EQ(r->Signature, CertificateTable{});
  // Padding that is not zero is not padding.
  removed.back() = 'x';
  EXPECT_TRUE(Is(OpenBundle(Put("removed.exe", removed)).error(), ErrNoPayload()));

  // A signed program without a payload, like a signed uninstaller.
  std::string plain = testing::MakePeImage();
  testing::AppendCertificateTable(plain, 100);
  EXPECT_TRUE(Is(OpenBundle(Put("plain.exe", plain)).error(), ErrNoPayload()));
}

TEST_F(BundleTest, RejectsCraftedCertificateTables) {
  const SignedSetup s = MakeSignedSetup(testing::MakePeImage());
  const auto n = static_cast<uint32_t>(s.bytes.size());
  const auto table = static_cast<uint32_t>(s.table);
  // The same setup file, not signed.
  std::string unsigned_file = s.bytes.substr(0, s.table);
  while (unsigned_file.back() == '\0') unsigned_file.pop_back();
  const auto un = static_cast<uint32_t>(unsigned_file.size());
  const std::string where = std::to_string(table);
  // The real table runs from table to n in 1008 bytes, so size 1016 overshoots the end and size
  // 1000 stops short of it; huge values are reported as given, not wrapped. Offset 1026 lies two
  // bytes into the payload, which starts at 1024. On the signed file a table reaching the end is
  // parsed, and its first entry's length is rejected. On the unsigned file the same offset is
  // reported as overlapping the setup data, as is a table over the last 16 bytes.
  struct Case {
    const char* what;
    bool is_signed;
    uint32_t offset, size;
    std::string message;
  } cases[] = {
      {"zero size", true, table, 0, "安装包的签名证书表无效（偏移 " + where + "，大小 0）"},
      {"zero offset", true, 0, 1008, "安装包的签名证书表无效（偏移 0，大小 1008）"},
      {"past the end", true, table, 1016,
       "安装包的签名证书表超出文件末尾（偏移 " + where + "，大小 1016，文件 " + std::to_string(n) +
           " 字节）"},
      {"huge size", true, table, 0xFFFFFFF8,
       "安装包的签名证书表超出文件末尾（偏移 " + where + "，大小 4294967288，文件 " +
           std::to_string(n) + " 字节）"},
      {"huge offset", true, 0xFFFFFFF0, 8,
       "安装包的签名证书表超出文件末尾（偏移 4294967280，大小 8，文件 " + std::to_string(n) +
           " 字节）"},
      {"short of the end", true, table, 1000,
       "安装包的签名证书表不在文件末尾（偏移 " + where + "，大小 1000，文件 " + std::to_string(n) +
           " 字节）"},
      {"starts inside the payload", true, 1026, n - 1026,
       "安装包的签名证书表已损坏：偏移 1026 处的条目长度 1095715929 不符"},
      {"inside the payload", false, 1026, 8,
       "安装包的签名证书表与安装数据重叠（偏移 1026，大小 8，安装数据从偏移 1024 开始）"},
      {"over the trailer", false, un - 16, 16,
       "安装包的签名证书表与安装数据重叠（偏移 " + std::to_string(un - 16) +
           "，大小 16，文件末尾是安装数据）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so only the forged entry differs.
    std::string bytes = c.is_signed ? s.bytes : unsigned_file;
    testing::SetSecurityEntry(bytes, c.offset, c.size);
    auto b = OpenBundle(Put("crafted.exe", bytes));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().Message(), c.message);
  }

  // A damaged entry in a table that ends a setup file.
  std::string damaged = s.bytes;
  // Offset 6 of the first entry holds its 16-bit certificate type in the WIN_CERTIFICATE layout;
  // writing 7 there makes the type unknown.
  testing::Put16(damaged, s.table + 6, 7);
  EXPECT_EQ(OpenBundle(Put("damaged.exe", damaged)).error().Message(),
            "安装包的签名证书表已损坏：偏移 " + where + " 处的条目类型未知");
}

// The packer's layout for a signed stub: the stub's table stays at its end,
// the header's entry is cleared and the metadata records the table's size.
struct PackedSignedStub {
  std::string stub;  // as signed, with its own checksum
  // The stub with its entry cleared, then payload, metadata recording 304 and trailer, not signed
  // as a whole.
  std::string setup;
};

PackedSignedStub PackSignedStub() {
  PackedSignedStub p;
  p.stub = testing::MakePeImage();
  // The 296 requested bytes become a 304-byte table at offset 1024, the figures that the metadata
  // and the StubSignature checks use.
  testing::AppendCertificateTable(p.stub, 296);
  // The checksum is computed over the signed stub and stored at kImageChecksum, so the stub
  // matches what a byte-for-byte copy must reproduce.
  PeChecksum sum(testing::kImageChecksum);
  sum.Add({reinterpret_cast<const unsigned char*>(p.stub.data()), p.stub.size()});
  testing::Put32(p.stub, testing::kImageChecksum, sum.Finish());
  std::string packed = p.stub;
  testing::SetSecurityEntry(packed, 0, 0);
  Metadata m;
  m.StubSignatureSize = 304;
  p.setup = packed + "PAYLOAD" + EncodeMetadata(m);
  p.setup += EncodeTrailer(7, EncodeMetadata(m).size());
  return p;
}

TEST_F(BundleTest, UninstallerCopyKeepsTheStubsOwnSignature) {
  PackedSignedStub p = PackSignedStub();
  // A nonzero StubSignatureSize is written right after installedSize, in record order.
  EXPECT_NE(p.setup.find(R"("installedSize":0,"stubSignatureSize":304})"), std::string::npos);
  std::string signed_setup = p.setup;
  // A second table of 500 requested bytes, filled with 'D', signs the whole setup file beyond the
  // stub.
  testing::AppendCertificateTable(signed_setup, 500, 'D');
  const std::string dest = base::path::Join(dir_, "Uninstall.exe");
  // Both files must give the stub's table at 1024 and an uninstaller identical to the signed stub.
  // The header entry is pointed back at the table, and the recomputed checksum equals the stored
  // one.
  for (const auto& [name, bytes] :
       {std::pair{"packed.exe", p.setup}, {"signed.exe", signed_setup}}) {
    SCOPED_TRACE(name);
    auto b = OpenBundle(Put(name, bytes));
    ASSERT_TRUE(b) << b.error().Message();
    EXPECT_EQ(b->StubSize, static_cast<int64_t>(p.stub.size()));
    EXPECT_EQ(b->StubSignature, (CertificateTable{1024, 304}));
    ASSERT_TRUE(b->CopyStubTo(dest));
    EXPECT_EQ(base::ReadFile(dest).value(), p.stub);  // byte for byte the signed stub
  }

  // A recorded size that does not fit the stub, or does not land on a table.
  for (int64_t bad : {int64_t{-8}, int64_t{4}, int64_t{5000}, int64_t{300}}) {
    SCOPED_TRACE(bad);
    Metadata m;
    m.StubSignatureSize = bad;
    std::string meta = EncodeMetadata(m);
    auto b = OpenBundle(Put("bad.exe", Setup(p.stub, "PAYLOAD", meta)));
    ASSERT_FALSE(b);
    EXPECT_TRUE(b.error().Message().starts_with("安装包内程序的")) << b.error().Message();
  }
}

TEST_F(BundleTest, UninstallerCopyOfAnUnsignedStubDropsTheSetupSignature) {
  const std::string stub = testing::MakePeImage();
  SignedSetup s = MakeSignedSetup(stub);
  auto b = OpenBundle(Put("signed.exe", s.bytes));
  ASSERT_TRUE(b) << b.error().Message();
  const std::string dest = base::path::Join(dir_, "Uninstall.exe");
  ASSERT_TRUE(b->CopyStubTo(dest));
  std::string copy = base::ReadFile(dest).value();
  // Same length as the stub: the setup file's table lying beyond the stub is not copied.
  ASSERT_EQ(copy.size(), stub.size());
  // The header names no signature and carries the checksum of the copy.
  std::string want = stub;
  // The setup file's header named its own table and the copy names none. That header change makes
  // CopyStubTo compute a new checksum, which the test writes into the expected bytes.
  testing::Put32(want, testing::kImageChecksum, 0x00000ACC);
  EXPECT_EQ(copy, want);

  // A stub signed in place by a packer that left the header alone keeps its entry.
  std::string old_stub = stub;
  // The 40 requested bytes become a 48-byte table at 1024 that the header still names, so the copy
  // needs no change and is written verbatim.
  testing::AppendCertificateTable(old_stub, 40);
  auto old = OpenBundle(Put("old.exe", Setup(old_stub, "PAYLOAD", "{}")));
  ASSERT_TRUE(old) << old.error().Message();
  EXPECT_EQ(old->StubSignature, (CertificateTable{1024, 48}));
  ASSERT_TRUE(old->CopyStubTo(dest));
  EXPECT_EQ(base::ReadFile(dest).value(), old_stub);
}

}  // namespace
}  // namespace lumio::installer
