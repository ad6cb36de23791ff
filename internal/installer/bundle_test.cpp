#include "internal/installer/bundle.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"

namespace lumio::installer {
namespace {

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MkdirTemp("", "bundle-test-*").value(); }
  void TearDown() override { (void)base::RemoveAll(dir_); }

  std::string Put(const std::string& name, const std::string& bytes) {
    std::string p = base::path::Join(dir_, name);
    EXPECT_TRUE(base::WriteFile(p, bytes));
    return p;
  }
  static std::string Setup(const std::string& stub, const std::string& payload,
                           const std::string& meta) {
    return stub + payload + meta + EncodeTrailer(payload.size(), meta.size());
  }
  std::string dir_;
};

TEST_F(BundleTest, OpensAndReportsOffsets) {
  Metadata m{"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 8, 25393152};
  std::string meta = EncodeMetadata(m);
  EXPECT_EQ(
      meta,
      R"({"name":"Lumio","identifier":"dev.tallow.lumio","version":"0.4.0","arch":"amd64",)"
      R"("exeName":"Lumio.exe","publisher":"tallow808","fileCount":8,"installedSize":25393152})");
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
    if (want.ends_with('*')) {
      want.pop_back();
      EXPECT_TRUE(b.error().Message().starts_with(want)) << b.error().Message();
      EXPECT_GT(b.error().Message().size(), want.size());
    } else {
      EXPECT_EQ(b.error().Message(), want);
    }
  }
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
  auto extra =
      OpenBundle(Put("x.exe", Setup("s", "P", R"({"extra":[1],"version":"1.2","arch":null})")));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->Meta.Version, "1.2");
}

TEST_F(BundleTest, CopyStubToWritesOnlyTheStub) {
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
  EXPECT_EQ(base::ListDir(base::path::Dir(dest)).value(),
            std::vector<std::string>{"Uninstall.exe"});
}

TEST_F(BundleTest, CopyStubToFailsCleanlyOnShortSource) {
  Bundle b{Put("short.exe", "tiny"), 100, 100, 1, {}};
  std::string dest = base::path::Join({dir_, "out", "Uninstall.exe"});
  EXPECT_FALSE(b.CopyStubTo(dest));
  EXPECT_TRUE(base::ListDir(base::path::Dir(dest)).value().empty());
}

}  // namespace
}  // namespace lumio::installer
