/*
 * Tests Root, which opens one directory and reads, writes, lists, renames and removes entries by
 * paths relative to it. Each test gets a fresh temporary base holding a "root" directory, which
 * the fixture opens, and a sibling outside.txt containing "secret". Several checks try to reach
 * outside.txt from inside and then confirm it still reads "secret". The tests cover ordinary
 * operations, the type reports of RemoveRegularFile and RemoveRegularFiles, paths that leave the
 * root, and links that must not be followed.
 */
#include "base/root.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace base {
namespace {

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole base is removed in TearDown, so the outside file sits exactly where
    // "../outside.txt" from the root names it.
    base_ = MkdirTemp("", "root-test-*").value();
    dir_ = path::Join(base_, "root");
    ASSERT_TRUE(MkdirAll(dir_));
    ASSERT_TRUE(WriteFile(path::Join(base_, "outside.txt"), "secret"));
    auto r = Root::Open(dir_);
    ASSERT_TRUE(r) << r.error().Message();
    root_ = std::move(*r);
  }
  void TearDown() override { (void)RemoveAll(base_); }

  // Makes `link` (inside the root) point at `target`; false when the platform refuses.
  bool MakeLink(const std::string& target, const std::string& link, bool dir) {
#ifdef _WIN32
    DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // allow unprivileged
    std::wstring w = Utf8ToWideForTest(root_.Join(link));
    if (!CreateSymbolicLinkW(w.c_str(), Utf8ToWideForTest(target).c_str(), flags)) return false;
    // Wine makes a host symlink that it does not report as a reparse point;
    // only a link Windows itself reports can be tested here.
    DWORD attr = GetFileAttributesW(w.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    (void)dir;
    // POSIX links need no file-or-directory hint, so `dir` only matters on Windows.
    return ::symlink(target.c_str(), root_.Join(link).c_str()) == 0;
#endif
  }
#ifdef _WIN32
  static std::wstring Utf8ToWideForTest(const std::string& s) {
    return std::wstring(s.begin(), s.end());  // test paths are ASCII
  }
#endif

  std::string base_, dir_;
  Root root_;
};

TEST_F(RootTest, FileOperationsStayInside) {
  ASSERT_TRUE(root_.MkdirAll("a/b/c"));
  // Creating a tree that already exists must succeed, not fail.
  ASSERT_TRUE(root_.MkdirAll("a/b/c"));
  ASSERT_TRUE(root_.WriteFile("a/b/c/f.txt", "hello"));
  // A ".." that stays inside the root is accepted: a/b/../b/c resolves to a/b/c.
  EXPECT_EQ(root_.ReadFile("a/b/../b/c/f.txt").value(), "hello");
  EXPECT_EQ(ReadFile(path::Join({dir_, "a", "b", "c", "f.txt"})).value(), "hello");
  auto info = root_.Lstat("a/b/c/f.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, FileType::kFile);
  // Five is the length of "hello".
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(root_.Lstat("a").value().type, FileType::kDir);
  EXPECT_EQ(root_.Lstat(".").value().type, FileType::kDir);
  EXPECT_TRUE(IsNotExist(root_.Lstat("a/missing").error()));
  // A missing parent directory gives the same not-exist error as a missing leaf.
  EXPECT_TRUE(IsNotExist(root_.Lstat("missing/x").error()));

  ASSERT_TRUE(root_.WriteFile("g.txt", "old"));
  auto renamed = root_.Rename("a/b/c/f.txt", "g.txt");  // replaces
  ASSERT_TRUE(renamed) << renamed.error().Message();
  EXPECT_EQ(root_.ReadFile("g.txt").value(), "hello");
  EXPECT_TRUE(IsNotExist(root_.Lstat("a/b/c/f.txt").error()));
  // a/b still holds c, so a non-recursive Remove refuses it.
  EXPECT_FALSE(root_.Remove("a/b"));  // not empty
  auto removed = root_.Remove("a/b/c");
  ASSERT_TRUE(removed) << removed.error().Message();
  ASSERT_TRUE(root_.Remove("g.txt"));
  EXPECT_EQ(root_.ListDir(".").value(), std::vector<std::string>{"a"});
  EXPECT_EQ(root_.ListDir("a").value(), std::vector<std::string>{"b"});

  auto excl = root_.OpenFile("a/x", OpenMode::kWriteExclusive);
  ASSERT_TRUE(excl);
  ASSERT_TRUE(excl->Close());
  EXPECT_TRUE(IsExist(root_.OpenFile("a/x", OpenMode::kWriteExclusive).error()));
}

TEST_F(RootTest, RemoveRegularFileRemovesOnlyFiles) {
  ASSERT_TRUE(root_.MkdirAll("d/sub"));
  ASSERT_TRUE(root_.WriteFile("d/f.txt", "x"));
  ASSERT_TRUE(root_.WriteFile("top.txt", "x"));
  // Rows run in order against one tree. The third row sees the file the first removed, so it
  // reports kMissing. "top.txt/below" runs after top.txt is gone.
  const struct {
    const char* rel;
    FileType found;
  } cases[] = {
      {"d/f.txt", FileType::kFile},
      {"top.txt", FileType::kFile},
      {"d/f.txt", FileType::kMissing},
      {"missing/f.txt", FileType::kMissing},
      {"d/sub", FileType::kDir},
      {".", FileType::kDir},
      {"top.txt/below", FileType::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    auto r = root_.RemoveRegularFile(c.rel);
    ASSERT_TRUE(r) << r.error().Message();
    // Finding a directory or nothing is a success that reports the type; only regular files are
    // deleted, which the checks after the loop confirm.
    EXPECT_EQ(*r, c.found);
  }
  EXPECT_EQ(root_.Lstat("d/sub").value().type, FileType::kDir);
  EXPECT_EQ(root_.ListDir("d").value(), std::vector<std::string>{"sub"});
  // Escaping the root is an error, not a reported type.
  EXPECT_TRUE(Is(root_.RemoveRegularFile("../outside.txt").error(), ErrPathEscapes()));
  EXPECT_EQ(ReadFile(path::Join(base_, "outside.txt")).value(), "secret");
}

TEST_F(RootTest, RemoveRegularFilesTakesADirectoryAtATime) {
  ASSERT_TRUE(root_.MkdirAll("d/sub"));
  for (const char* f : {"d/a.txt", "d/b.txt", "d/ro.txt", "top.txt"}) {
    ASSERT_TRUE(root_.WriteFile(f, "x"));
  }
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(Utf8ToWideForTest(root_.Join("d/ro.txt")).c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  // "B.TXT" matches b.txt here, so b.txt is removed; on POSIX it matches nothing and b.txt stays,
  // as the listing at the end shows.
  constexpr FileType kOtherCase = FileType::kFile;  // names fold case here
#else
  ASSERT_TRUE(Chmod(root_.Join("d/ro.txt"), 0444));
  constexpr FileType kOtherCase = FileType::kMissing;
#endif
  // The repeated "a.txt" reports kMissing because the first entry already removed it. ro.txt is
  // expected to go despite being read-only.
  const std::vector<std::string> names = {"a.txt", "sub", "missing", "ro.txt", "B.TXT", "a.txt"};
  const std::vector<FileType> want = {FileType::kFile, FileType::kDir, FileType::kMissing,
                                      FileType::kFile, kOtherCase,     FileType::kMissing};
  auto got = root_.RemoveRegularFiles("d", names);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(got[i]) << got[i].error().Message();
    EXPECT_EQ(*got[i], want[i]);
  }
  // By now d holds only sub, so it is reported as kDir and kept.
  auto top = root_.RemoveRegularFiles(".", std::vector<std::string>{"top.txt", "d"});
  EXPECT_EQ(top[0].value(), FileType::kFile);
  EXPECT_EQ(top[1].value(), FileType::kDir);
  // A missing directory yields kMissing for every name rather than an error.
  EXPECT_EQ(root_.RemoveRegularFiles("nowhere", std::vector<std::string>{"a"})[0].value(),
            FileType::kMissing);
  auto left = root_.ListDir("d").value();
  // Listing order is not fixed, so compare sorted.
  std::sort(left.begin(), left.end());
#ifdef _WIN32
  EXPECT_EQ(left, std::vector<std::string>{"sub"});
#else
  EXPECT_EQ(left, (std::vector<std::string>{"b.txt", "sub"}));
#endif
}

// On Windows, the extra entries are a drive path, a rooted path, a drive-relative path and a name
// with a colon; each must be refused by all three operations.
TEST_F(RootTest, RefusesPathsThatLeave) {
  for (const char* p : {
           "../outside.txt",
           "a/../../outside.txt",
           "/etc/passwd",
           "..",
#ifdef _WIN32
           "C:\\Windows\\win.ini",
           "\\x",
           "C:x",
           "a:stream",
#endif
       }) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(root_.ReadFile(p));
    EXPECT_FALSE(root_.WriteFile(p, "x"));
    EXPECT_FALSE(root_.MkdirAll(p));
  }
  EXPECT_TRUE(Is(root_.ReadFile("../outside.txt").error(), ErrPathEscapes()));
  EXPECT_EQ(ReadFile(path::Join(base_, "outside.txt")).value(), "secret");
}

TEST_F(RootTest, NeverFollowsLinks) {
  // dirlink points at the base, the root's parent, so "dirlink/outside.txt" would reach the secret
  // file if followed.
  if (!MakeLink(base_, "dirlink", true) ||
      !MakeLink(path::Join(base_, "outside.txt"), "filelink", false)) {
    GTEST_SKIP() << "this system cannot create links reported as such";
  }
  EXPECT_FALSE(root_.WriteFile("dirlink/outside.txt", "overwritten"));
  EXPECT_FALSE(root_.ReadFile("dirlink/outside.txt"));
  EXPECT_FALSE(root_.WriteFile("filelink", "overwritten"));
  EXPECT_FALSE(root_.MkdirAll("dirlink/sub"));
  EXPECT_EQ(root_.Lstat("filelink").value().type, FileType::kLink);
  // Only the link itself is ever removed, never what it points at, and
  // RemoveRegularFile leaves it alone.
  EXPECT_EQ(root_.RemoveRegularFile("filelink").value(), FileType::kLink);
  auto through = root_.RemoveRegularFile("dirlink/outside.txt");
  // Either outcome is acceptable as long as no regular file was deleted through the link.
  EXPECT_TRUE(!through || *through != FileType::kFile);
  auto listed = root_.RemoveRegularFiles(".", std::vector<std::string>{"filelink"});
  EXPECT_EQ(listed[0].value(), FileType::kLink);
  // Remove deletes the link itself, and the next line confirms the target is untouched.
  ASSERT_TRUE(root_.Remove("filelink"));
  EXPECT_EQ(ReadFile(path::Join(base_, "outside.txt")).value(), "secret");
  // The refused MkdirAll through dirlink must not have created base/sub.
  EXPECT_TRUE(IsNotExist(Lstat(path::Join({base_, "sub"})).error()));
}

}  // namespace
}  // namespace base
