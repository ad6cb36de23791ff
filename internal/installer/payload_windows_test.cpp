// The swap against real Windows file semantics (run under Wine): files held
// open without sharing, and names that differ only in letter case.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/payload.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::TarEntry;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;

// Fixture: each test gets a fresh temporary tree with an "app" install directory, which SetUp
// creates before any file is put there.
class PayloadWindowsTest : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(base::MkdirAll(dir())); }
  std::string dir() const { return tmp_.Join("app"); }
  // Writes the bundle as an "MZ" stub, the zstd-compressed tar of `entries` and metadata derived
  // from the same entries, then reopens it the way the installer would.
  Bundle MakeBundle(const std::vector<TarEntry>& entries) {
    const std::string path = tmp_.Join("setup.exe");
    EXPECT_TRUE(testing::WriteBundleFile(path, "MZ",
                                         testing::ZstdCompress(testing::BuildTar(entries)),
                                         testing::MetadataFor(entries)));
    return *OpenBundle(path);
  }
  void Put(const std::string& rel, const std::string& data) {
    ASSERT_TRUE(base::WriteFile(base::path::Join(dir(), rel), data));
  }
  // Opens the file with no sharing at all, as a scanner or another program might.
  HANDLE HoldExclusively(const std::string& rel) {
    // Share mode 0 means every other open of the file fails with a sharing violation until this
    // handle is closed.
    HANDLE h = CreateFileW(base::Utf8ToWide(base::path::Join(dir(), rel)).c_str(), GENERIC_READ, 0,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return h;
  }
  // Five new files; each test seeds a different subset of them as old files, so some entries
  // replace files and others create them.
  const std::vector<TarEntry> kFive = {{.name = "a.txt", .data = "new a"},
                                       {.name = "b.txt", .data = "new b"},
                                       {.name = "c.txt", .data = "new c"},
                                       {.name = "d.txt", .data = "new d"},
                                       {.name = "e.txt", .data = "new e"}};
  TempDir tmp_;
};

// c.txt is locked for 300 ms. The test expects extractTo to succeed anyway, so the extraction has
// to wait out a short hold instead of failing on the first sharing violation.
TEST_F(PayloadWindowsTest, ShortSharingConflictIsRiddenOut) {
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Put(f, "old");
  Bundle b = MakeBundle(kFive);
  HANDLE h = HoldExclusively("c.txt");
  // std::jthread joins when it goes out of scope, so the handle is closed before the test returns,
  // even when an assertion ends the test early.
  std::jthread release([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(h);
  });
  auto root = base::Root::Open(dir());
  auto st = extractTo(b, *root, nullptr, nullptr);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(testing::SnapshotTree(dir()), (Tree{{"a.txt", "new a"},
                                                {"b.txt", "new b"},
                                                {"c.txt", "new c"},
                                                {"d.txt", "new d"},
                                                {"e.txt", "new e"}}));
}

// c.txt stays locked for the whole run. The partial install must be undone: a.txt and c.txt keep
// their old contents, the new b, d and e are gone, and user.txt, which the bundle does not name,
// is untouched.
TEST_F(PayloadWindowsTest, FileHeldOpenThroughoutRollsEverythingBack) {
  Put("a.txt", "old a");
  Put("c.txt", "old c");
  Put("user.txt", "mine");
  const Tree before = testing::SnapshotTree(dir());
  Bundle b = MakeBundle(kFive);
  HANDLE h = HoldExclusively("c.txt");
  auto root = base::Root::Open(dir());
  auto st = extractTo(b, *root, nullptr, nullptr);
  // Closed before the assertions, so a failing ASSERT cannot leave the file locked.
  CloseHandle(h);
  ASSERT_FALSE(st);
  // The message has to start with a prefix that names c.txt, and the Win32 code below must still
  // come through as ERROR_SHARING_VIOLATION.
  EXPECT_TRUE(st.error().Message().starts_with("备份旧文件 c.txt 失败: ")) << st.error().Message();
  EXPECT_EQ(base::OsCode(st.error(), base::OsCodeKind::kWin32), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(testing::SnapshotTree(dir()), before);
}

TEST_F(PayloadWindowsTest, NamesDifferingInCaseAreTheSameFile) {
  Put("Lumio.exe", "old");
  Bundle b =
      MakeBundle({{.name = "LUMIO.EXE", .data = "new"}, {.name = "sub\\x.txt", .data = "x"}});
  auto root = base::Root::Open(dir());
  ASSERT_TRUE(extractTo(b, *root, nullptr, nullptr));
  Tree t = testing::SnapshotTree(dir());
  ASSERT_EQ(t.size(), 3u);
  // Reading through a third spelling, "lumio.exe", finds the new data because the file system
  // ignores case.
  EXPECT_EQ(*base::ReadFile(base::path::Join(dir(), "lumio.exe")), "new");
  EXPECT_EQ(t["sub/x.txt"], "x");
}

TEST_F(PayloadWindowsTest, OldFileUnderAnotherCaseIsBackedUpAndRestored) {
  // ASCII letters in one directory, and beyond ASCII ("Ä" and "ä") in
  // another, where the file system's own case rules decide.
  Put("Lumio.exe", "old exe");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(dir(), "sub")));
  Put("sub\\\xC3\x84.txt", "old a-umlaut");
  Put("z.txt", "old z");
  Bundle b = MakeBundle({{.name = "LUMIO.EXE", .data = "new"},
                         {.name = "sub/\xC3\xA4.txt", .data = "new"},
                         {.name = "z.txt", .data = "new z"}});
  // Locking z.txt makes the extraction fail after the two case-differing names have already been
  // matched to the old files. Both old files must then be restored under their original names.
  HANDLE h = HoldExclusively("z.txt");
  auto root = base::Root::Open(dir());
  auto st = extractTo(b, *root, nullptr, nullptr);
  CloseHandle(h);
  ASSERT_FALSE(st);
  EXPECT_EQ(base::ReadFile(base::path::Join(dir(), "lumio.exe")).value_or("<gone>"), "old exe");
  EXPECT_EQ(base::ReadFile(base::path::Join(dir(), "sub\\\xC3\x84.txt")).value_or("<gone>"),
            "old a-umlaut");
  // The entry count matches the tree as it was set up, so neither a backup nor a new file was left
  // behind.
  EXPECT_EQ(testing::SnapshotTree(dir()).size(), 4u);
}

}  // namespace
}  // namespace lumio::installer
#endif
