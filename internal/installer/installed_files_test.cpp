/*
 * Tests the installed-files manifest against a real temporary directory. Each test builds a tree
 * under tmp_/Lumio with Put, calls the manifest functions through a Root that is opened on first
 * use, and compares a Snapshot of the whole tree. The fixture replaces runningExecutablePath with
 * a path that exists nowhere and restores it in TearDown, so uninstaller detection depends only on
 * what a test sets.
 */
#include "internal/installer/installed_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::TempDir;
using Tree = std::map<std::string, std::string>;
using List = std::vector<std::string>;

class InstalledFilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Saved so TearDown can put back the process-wide hook, since tests reassign it freely.
    saved_ = runningExecutablePath;
    // By default the test program is not anybody's Uninstall.exe.
    runningExecutablePath = [] { return base::Result<std::string>("/nonexistent/self.exe"); };
    ASSERT_TRUE(base::MkdirAll(dir()));
  }
  void TearDown() override {
    // Closes the directory handle explicitly, before the hook is restored and the members are
    // destroyed.
    root_.reset();
    runningExecutablePath = saved_;
  }
  std::string dir() const { return tmp_.Join("Lumio"); }
  base::Root& Root() {
    // Opened on first use, after SetUp has created the directory, so tests that only call Put
    // never open it.
    if (!root_) root_ = std::move(*base::Root::Open(dir()));
    return *root_;
  }
  void Put(const std::string& rel, const std::string& data = "x") {
    // rel is written with forward slashes and converted to native form, so the same test text
    // works on every platform.
    const std::string p = base::path::Join(dir(), base::path::FromSlash(rel));
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }

  TempDir tmp_;
  std::optional<base::Root> root_;
  std::function<base::Result<std::string>()> saved_;
};

TEST_F(InstalledFilesTest, ManifestIsWrittenSortedCompactAndReadBack) {
  // The list mixes a duplicate with an unsorted order. Sorting is byte-wise: 'L' (76) comes before
  // 'a' (97), so Lumio.exe ends up first and the second res/b.svg is dropped.
  List list = {"res/b.svg", "Lumio.exe", "res/b.svg", "a.dll"};
  ASSERT_TRUE(writeInstalledFiles(Root(), list));
  EXPECT_EQ(list, (List{"Lumio.exe", "a.dll", "res/b.svg"}));
  EXPECT_EQ(Snapshot(),
            (Tree{{".lumio-installed-files.json", R"(["Lumio.exe","a.dll","res/b.svg"])"}}));
  auto read = readInstalledFiles(Root());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, list);

  List empty;
  // An empty list still writes a manifest, holding an empty JSON array; it does not remove the
  // file.
  ASSERT_TRUE(writeInstalledFiles(Root(), empty));
  EXPECT_EQ(Snapshot()[".lumio-installed-files.json"], "[]");
}

TEST_F(InstalledFilesTest, MissingOrUnreadableManifestFallsBackToTheKnownFiles) {
  // Nothing installed at all.
  auto none = readInstalledFiles(Root());
  ASSERT_TRUE(none);
  // An empty directory has no manifest and no Lumio.exe. It reads as success with nullopt, meaning
  // no installation, not as an error.
  EXPECT_FALSE(none->has_value());

  Put("Lumio.exe");
  Put("icon.svg");
  Put("douyin-icon.svg");
  Put("user-notes.txt");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(dir(), ".weft-files")));  // a directory: not listed
  // The empty string means no manifest file is written. Each later value overwrites the previous
  // one and is either not JSON or not an array of strings, and every case must give the same
  // fallback.
  for (std::string manifest : {"", "null", "{\"a\":1}", "[1,2]", "not json"}) {
    if (!manifest.empty()) Put(".lumio-installed-files.json", manifest);
    auto read = readInstalledFiles(Root());
    ASSERT_TRUE(read && *read) << manifest;
    // The fallback lists only known files that exist, in the fallback's own order rather than
    // sorted. user-notes.txt and the directory stay unlisted.
    EXPECT_EQ(**read, (List{"Lumio.exe", "icon.svg", "douyin-icon.svg"})) << manifest;
  }
}

TEST_F(InstalledFilesTest, RemoveInstalledFileRemovesOnlyPlainFilesAndEmptiedParents) {
  Put("sub/a.txt");
  Put("keep/b.txt");
  Put("keep/user.txt");
  Put("deep/x/y/z.txt");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(dir(), "adir")));
  // A directory, a missing file, a missing parent, and a path below a regular file
  // (keep/user.txt/x) all succeed without removing anything.
  for (std::string rel : {"sub/a.txt", "keep/b.txt", "deep/x/y/z.txt", "adir", "gone.txt",
                          "gone/x.txt", "keep/user.txt/x"}) {
    auto st = removeInstalledFile(Root(), base::path::FromSlash(rel));
    EXPECT_TRUE(st) << rel << ": " << st.error().Message();
  }
  // sub and deep/x/y disappear once emptied. keep survives because user.txt is still in it, and
  // adir survives because directories are never removed directly.
  EXPECT_EQ(Snapshot(), (Tree{{"adir", "<dir>"}, {"keep", "<dir>"}, {"keep/user.txt", "x"}}));
}

TEST_F(InstalledFilesTest, NothingBelowALinkIsRemoved) {
  TempDir outside;
  ASSERT_TRUE(base::WriteFile(outside.Join("victim.txt"), "precious"));
  std::error_code ec;
  std::filesystem::create_directory_symlink(outside.path(), base::path::Join(dir(), "linked"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  std::filesystem::create_symlink(outside.Join("victim.txt"), base::path::Join(dir(), "file-link"),
                                  ec);
  ASSERT_FALSE(ec);
  // Covers a path through a directory link, a file link, an escape with "..", and two absolute
  // forms. Each is skipped, and the call as a whole still succeeds.
  List list = {"linked/victim.txt", "file-link", "../outside.txt", "C:/x", "/abs/victim.txt"};
  ASSERT_TRUE(removeApplicationFiles(Root(), list));
  EXPECT_EQ(*base::ReadFile(outside.Join("victim.txt")), "precious");
  EXPECT_EQ(Snapshot(), (Tree{{"file-link", "<link>"}, {"linked", "<link>"}}));
}

TEST_F(InstalledFilesTest, RemoveApplicationFilesKeepsTheRunningUninstaller) {
  // Runs once as some other program and once as this directory's Uninstall.exe. The manifest's own
  // name is listed among the files to remove.
  for (bool running_from_here : {false, true}) {
    Put("Lumio.exe");
    Put("Uninstall.exe");
    Put("res/a.png");
    Put("user.txt");
    List list = {"Lumio.exe", "res/a.png", "Uninstall.exe", ".lumio-installed-files.json"};
    ASSERT_TRUE(writeInstalledFiles(Root(), list));
    const std::string self = base::path::Join(dir(), "Uninstall.exe");
    // Captures running_from_here by reference, so the hook answers for the current pass of the
    // loop.
    runningExecutablePath = [&] {
      return base::Result<std::string>(running_from_here ? self : "/nonexistent/copy.exe");
    };
    EXPECT_EQ(isRunningUninstaller(dir()), running_from_here);
    ASSERT_TRUE(removeApplicationFiles(Root(), list));
    Tree want = {{"user.txt", "x"}};
    // Only the running uninstaller is kept. The manifest goes even though it is listed explicitly,
    // and user.txt stays because it was never listed.
    if (running_from_here) want["Uninstall.exe"] = "x";
    EXPECT_EQ(Snapshot(), want) << running_from_here;
    (void)base::Remove(self);
  }
}

TEST_F(InstalledFilesTest, SameInstallDirComparesIdentityNotSpelling) {
  ASSERT_TRUE(base::MkdirAll(tmp_.Join("other")));
  // Different spellings of the same directory (a trailing "./", or "other/..") compare equal. A
  // missing path is never equal, not even to itself.
  EXPECT_TRUE(sameInstallDir(dir(), dir() + "/./"));
  EXPECT_TRUE(sameInstallDir(dir(), tmp_.Join("other/../Lumio")));
  EXPECT_FALSE(sameInstallDir(dir(), tmp_.Join("other")));
  EXPECT_FALSE(sameInstallDir(dir(), tmp_.Join("missing")));
  EXPECT_FALSE(sameInstallDir(tmp_.Join("missing"), tmp_.Join("missing")));
}

}  // namespace
}  // namespace lumio::installer
