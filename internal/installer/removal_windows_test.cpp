// Removal against real Windows file semantics (run under Wine): files marked
// read-only, and a file another program holds open.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/installed_files.h"
#include "internal/installer/payload.h"
#include "internal/installer/testing/payload_builder.h"
#include "internal/installer/uninstall.h"

namespace lumio::installer {
namespace {

using testing::TarEntry;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// Each test works in an "app" directory under its own temporary directory. Put writes a file
// there, creating its parent directories, and can mark the file read-only through its Win32
// attributes.
class RemovalWindowsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(base::MkdirAll(dir()));
    saved_ = runningExecutablePath;
    // Replaces the global runningExecutablePath hook with one that returns a path outside dir().
    // TearDown puts the saved function back so later tests see the original.
    runningExecutablePath = [] { return base::Result<std::string>("Z:\\nonexistent\\self.exe"); };
  }
  void TearDown() override { runningExecutablePath = saved_; }
  std::string dir() const { return tmp_.Join("app"); }
  // Win32 calls need wide strings, so the slash-separated relative path is joined to dir() and
  // converted from UTF-8.
  std::wstring W(const std::string& rel) const {
    return base::Utf8ToWide(base::path::Join(dir(), base::path::FromSlash(rel)));
  }
  void Put(const std::string& rel, const std::string& data, bool readOnly = false) {
    const std::string p = base::path::Join(dir(), base::path::FromSlash(rel));
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesW(W(rel).c_str(), FILE_ATTRIBUTE_READONLY));
    }
  }
  TempDir tmp_;
  std::function<base::Result<std::string>()> saved_;
};

// Both old files are read-only, yet extraction must still replace them. The snapshot must have
// exactly three entries, so no backup or staging entry may remain in dir().
TEST_F(RemovalWindowsTest, UpdateOverReadOnlyFilesLeavesNoBackup) {
  Put("a.txt", "old a", true);
  Put("sub/b.txt", "old b", true);
  const std::vector<TarEntry> entries = {{.name = "a.txt", .data = "new a"},
                                         {.name = "sub/b.txt", .data = "new b"}};
  const std::string path = tmp_.Join("setup.exe");
  ASSERT_TRUE(testing::WriteBundleFile(path, "MZ",
                                       testing::ZstdCompress(testing::BuildTar(entries)),
                                       testing::MetadataFor(entries)));
  auto root = base::Root::Open(dir());
  auto st = extractTo(*OpenBundle(path), *root, nullptr, nullptr);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(testing::SnapshotTree(dir()),
            (Tree{{"a.txt", "new a"}, {"sub", "<dir>"}, {"sub/b.txt", "new b"}}));
}

TEST_F(RemovalWindowsTest, UninstallRemovesReadOnlyFilesAndGoesPastALockedOne) {
  Put("Lumio.exe", "exe", true);
  Put("res/a.png", "a", true);
  Put("res/locked.dll", "l");
  Put("res/z.png", "z");
  Put("Uninstall.exe", "MZ");
  // Uninstall.exe is not in the manifest, but the expected snapshot after the first run no longer
  // contains it.
  List list = {"Lumio.exe", "res/a.png", "res/locked.dll", "res/z.png"};
  {
    auto root = base::Root::Open(dir());
    ASSERT_TRUE(writeInstalledFiles(*root, list));
  }
  testing::FakePlatform fake;
  // Describes an existing installation in dir() to the fake platform, which is what Uninstall acts
  // on.
  fake.existing = {true, dir(), "1"};
  fake.shortcutsWriteFiles = false;
  // Held open without delete sharing, as another program might.
  HANDLE h = CreateFileW(W("res/locked.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto st = Uninstall(base::Context::Background(), fake, {}, nullptr);
  // The handle is closed before any assertion can return early, so the file is never left held
  // open and the second run can delete it.
  CloseHandle(h);
  ASSERT_FALSE(st);
  EXPECT_TRUE(
      st.error().Message().starts_with("删除应用文件失败：1 个文件未能删除（res/locked.dll）："))
      << st.error().Message();
  // The Win32 code survives the wrapping into the readable message: 32, a sharing violation,
  // because the handle was opened without FILE_SHARE_DELETE.
  EXPECT_EQ(base::OsCode(st.error(), base::OsCodeKind::kWin32), ERROR_SHARING_VIOLATION);
  // Everything else went; the manifest lists what is left.
  EXPECT_EQ(testing::SnapshotTree(dir()),
            (Tree{{".lumio-installed-files.json", "[\"res/locked.dll\"]"},
                  {"res", "<dir>"},
                  {"res/locked.dll", "l"}}));
  // The registration stays until the uninstall can finish; a second run does.
  EXPECT_EQ(fake.Count("DeleteUninstallRegistry"), 0u);
  // With the handle closed, the second run removes the last file, the manifest and the empty res
  // directory, so the snapshot ends empty.
  ASSERT_TRUE(Uninstall(base::Context::Background(), fake, {}, nullptr));
  EXPECT_EQ(testing::SnapshotTree(dir()), Tree{});
}

}  // namespace
}  // namespace lumio::installer
#endif
