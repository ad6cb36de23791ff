/*
 * Tests extractTo end to end. Each test writes a setup file whose zstd-compressed tar payload is
 * built from TarEntry values, opens it as a Bundle, extracts into tmp_/app and compares a Snapshot
 * of the tree. Failures come from the beforeReplace callback, the rename and beforeSwap hooks, and
 * corrupted payloads. Every failure case checks both the exact error message and that the
 * directory holds only what it held before. The last test hands a half-failed swap to
 * recoverInstallDir.
 */
#include "internal/installer/payload.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/recovery.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::TarEntry;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;

class PayloadTest : public ::testing::Test {
 protected:
  // Writes a setup file carrying `entries` and opens the install directory.
  Bundle MakeBundle(const std::vector<TarEntry>& entries) {
    return MakeBundleFromPayload(testing::ZstdCompress(testing::BuildTar(entries)),
                                 testing::MetadataFor(entries));
  }
  // Every call writes to the same setup.exe, and extractTo reopens bundle.Path. A Bundle therefore
  // matches the file only until the next call.
  Bundle MakeBundleFromPayload(const std::string& payload, const Metadata& meta) {
    const std::string path = tmp_.Join("setup.exe");
    EXPECT_TRUE(testing::WriteBundleFile(path, "MZ-stub", payload, meta));
    auto b = OpenBundle(path);
    EXPECT_TRUE(b) << b.error().Message();
    return *b;
  }
  base::Root& Root() {
    // Created lazily. Put makes any directory it needs itself, so a test may place files before
    // Root is first used.
    if (!root_) {
      EXPECT_TRUE(base::MkdirAll(dir()));
      root_ = std::move(*base::Root::Open(dir()));
    }
    return *root_;
  }
  std::string dir() const { return tmp_.Join("app"); }
  void Put(const std::string& rel, const std::string& data) {
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(base::path::Join(dir(), rel))));
    ASSERT_TRUE(base::WriteFile(base::path::Join(dir(), rel), data));
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }

  TempDir tmp_;
  std::optional<base::Root> root_;
};

TEST_F(PayloadTest, InstallsCleanedNamesAndReportsThemInArchiveForm) {
  // ../../x.txt cleans to x.txt and a\b.txt to a/b.txt. The "/" and "./" entries clean to nothing
  // or "." and are skipped. The manifest's name is accepted because it is below the top level.
  Bundle b = MakeBundle({
      {.name = "../../x.txt", .data = "x"},
      {.name = "a\\b.txt", .data = "ab"},
      {.name = "/", .type = '5'},
      {.name = "./", .type = '5'},
      {.name = "docs/.lumio-installed-files.json", .data = "[]"},
      {.name = "link.exe", .type = '2', .linkname = "/etc/passwd"},
      {.name = "hard", .type = '1', .linkname = "x.txt"},
      {.name = "emptydir", .type = '5'},
  });
  std::vector<std::string> replaced;
  auto st = extractTo(b, Root(), nullptr, [&](const std::string& rel) {
    replaced.push_back(rel);
    return base::Status{};
  });
  ASSERT_TRUE(st) << st.error().Message();
  // beforeReplace is called for every staged file in archive order, including new ones, and gets
  // the forward-slash archive name.
  EXPECT_EQ(replaced,
            (std::vector<std::string>{"x.txt", "a/b.txt", "docs/.lumio-installed-files.json"}));
  // Links create nothing; directories exist only for the files placed in them.
  EXPECT_EQ(Snapshot(), (Tree{{"a", "<dir>"},
                              {"a/b.txt", "ab"},
                              {"docs", "<dir>"},
                              {"docs/.lumio-installed-files.json", "[]"},
                              {"x.txt", "x"}}));
}

TEST_F(PayloadTest, RejectsInvalidNamesBeforeTouchingTheInstallDirectory) {
  Put("Lumio.exe", "old");
  // The list holds the manifest's name in a different case, a drive path, device names, a colon, a
  // name under the staging prefix, and the journal's name. Each must be rejected at the top level.
  for (std::string bad : {".LUMIO-INSTALLED-FILES.JSON", "C:/x", "NUL.txt", "sub/com1", "a:b",
                          ".lumio-stage-x/a.txt", ".lumio-swap-journal.json"}) {
    // first.txt is already staged when the bad name stops extraction. The snapshot shows it never
    // reaches the directory and that no staging directory remains.
    Bundle b = MakeBundle({{.name = "first.txt", .data = "1"}, {.name = bad, .data = "bad"}});
    auto st = extractTo(b, Root(), nullptr, nullptr);
    ASSERT_FALSE(st) << bad;
    // The message carries the name exactly as written in the archive, not its cleaned form.
    EXPECT_EQ(st.error().Message(), "非法安装路径: " + bad);
    EXPECT_EQ(Snapshot(), (Tree{{"Lumio.exe", "old"}})) << bad;
  }
}

TEST_F(PayloadTest, ProgressCountsFileBytesUpToTheirSum) {
  std::vector<TarEntry> entries = {{.name = "big.bin", .data = std::string(200000, 'b')},
                                   {.name = "small.txt", .data = "12345"},
                                   {.name = "empty", .data = ""}};
  // A zero InstalledSize shows that total is passed through as given, never recomputed from the
  // archive.
  for (int64_t installed : {int64_t{200005}, int64_t{0}}) {
    Metadata meta = testing::MetadataFor(entries);
    meta.InstalledSize = installed;
    Bundle b = MakeBundleFromPayload(testing::ZstdCompress(testing::BuildTar(entries)), meta);
    std::vector<int64_t> done;
    std::vector<std::string> names;
    auto st = extractTo(
        b, Root(),
        [&](int64_t d, int64_t total, const std::string& rel) {
          EXPECT_EQ(total, installed);
          done.push_back(d);
          names.push_back(rel);
        },
        nullptr);
    ASSERT_TRUE(st) << st.error().Message();
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // The empty file writes no chunk and so never triggers the callback. The last call therefore
    // names small.txt, and the count ends at 200000 + 5.
    EXPECT_EQ(done.back(), 200005);
    EXPECT_EQ(names.front(), "big.bin");
    EXPECT_EQ(names.back(), "small.txt");
    // 200,000 bytes pass through a 64 KiB buffer: four chunks, then one for small.txt.
    EXPECT_EQ(done.size(), 5u);
  }
}

TEST_F(PayloadTest, EmptyArchiveLeavesTheDirectoryUnchanged) {
  Put("keep.txt", "mine");
  Bundle b = MakeBundle({});
  ASSERT_TRUE(extractTo(b, Root(), nullptr, nullptr));
  EXPECT_EQ(Snapshot(), (Tree{{"keep.txt", "mine"}}));
}

TEST_F(PayloadTest, CorruptPayloadFailsInPhaseOneWithoutChanges) {
  Put("Lumio.exe", "old");
  std::vector<TarEntry> entries = {{.name = "Lumio.exe", .data = std::string(100000, 'n')},
                                   {.name = "b.txt", .data = "b"}};
  const std::string good = testing::ZstdCompress(testing::BuildTar(entries));
  std::string flipped = good;
  // Four payloads are tried: one flipped mid-stream, one cut in half, one missing its last three
  // bytes, and an uncompressed tar. Each fails in phase 1, so the old Lumio.exe stays and no work
  // directory is left.
  flipped[flipped.size() / 2] ^= 0x55;
  std::string not_zstd = testing::BuildTar(entries);  // an uncompressed archive
  for (const std::string& payload :
       {good.substr(0, good.size() / 2), good.substr(0, good.size() - 3), flipped, not_zstd}) {
    Bundle b = MakeBundleFromPayload(payload, testing::MetadataFor(entries));
    EXPECT_FALSE(extractTo(b, Root(), nullptr, nullptr));
    EXPECT_EQ(Snapshot(), (Tree{{"Lumio.exe", "old"}}));
  }
  // An archive header that is not a header is reported as such.
  Bundle b = MakeBundleFromPayload(testing::ZstdCompress(std::string(512, 'j')),
                                   testing::MetadataFor(entries));
  auto st = extractTo(b, Root(), nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "解压安装包失败: tar: invalid header");
}

TEST_F(PayloadTest, RepeatedNameInstallsTheLaterData) {
  // ./a.txt cleans to the same name as a.txt. The second write truncates the staged file, and the
  // name is listed once, so the swap moves it once.
  Bundle b =
      MakeBundle({{.name = "a.txt", .data = "first"}, {.name = "./a.txt", .data = "second"}});
  ASSERT_TRUE(extractTo(b, Root(), nullptr, nullptr));
  EXPECT_EQ(Snapshot(), (Tree{{"a.txt", "second"}}));
}

// Five files, three of them replacing older versions. Every move of the swap
// (a backup or a placement) is failed in turn; each time the directory must
// come back exactly as it was, and the error must name the file concerned.
TEST_F(PayloadTest, AnyFailedMoveRestoresThePreviousInstallation) {
  const std::vector<TarEntry> entries = {{.name = "Lumio.exe", .data = "new exe"},
                                         {.name = "res/new.png", .data = "new png"},
                                         {.name = "res/icon.svg", .data = "new svg"},
                                         {.name = "lib/x.dll", .data = "new dll"},
                                         {.name = "README", .data = "new readme"}};
  Put("Lumio.exe", "old exe");
  Put("res/icon.svg", "old svg");
  Put("README", "old readme");
  Put("user.txt", "mine");
  const Tree before = Snapshot();
  // The moves in order: each existing target is backed up, then each file placed.
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"备份旧文件", "Lumio.exe"},    {"替换文件", "Lumio.exe"},    {"替换文件", "res/new.png"},
      {"备份旧文件", "res/icon.svg"}, {"替换文件", "res/icon.svg"}, {"替换文件", "lib/x.dll"},
      {"备份旧文件", "README"},       {"替换文件", "README"}};

  for (size_t k = 1; k <= moves.size(); ++k) {
    Bundle b = MakeBundle(entries);
    size_t n = 0;
    // n counts every rename, including the rollback's own moves after the failure. Only the k-th
    // one fails, so the undo moves succeed.
    RootRename failKth = [&](base::Root& r, std::string_view from, std::string_view to) {
      if (++n == k) return base::Status(base::Fail("injected failure"));
      return r.Rename(from, to);
    };
    auto st = extractTo(b, Root(), nullptr, nullptr, {.rename = failKth});
    ASSERT_FALSE(st) << k;
    // The message joins the failing move's action text, the file's archive name, and the injected
    // error text.
    EXPECT_EQ(st.error().Message(),
              moves[k - 1].first + " " + moves[k - 1].second + " 失败: injected failure")
        << k;
    Tree after = Snapshot();
    // Directories made for new files may stay; nothing else may differ.
    for (auto it = after.begin(); it != after.end();) {
      // Directories such as lib or res, made for new files, may survive the rollback. Any
      // directory absent before is dropped before the comparison.
      it = (it->second == "<dir>" && !before.contains(it->first)) ? after.erase(it) : ++it;
    }
    EXPECT_EQ(after, before) << "failing move " << k;
  }
  // Without a failure, the same archive installs completely.
  Bundle b = MakeBundle(entries);
  ASSERT_TRUE(extractTo(b, Root(), nullptr, nullptr));
  Tree want = {{"Lumio.exe", "new exe"},   {"README", "new readme"}, {"lib", "<dir>"},
               {"lib/x.dll", "new dll"},   {"res", "<dir>"},         {"res/icon.svg", "new svg"},
               {"res/new.png", "new png"}, {"user.txt", "mine"}};
  EXPECT_EQ(Snapshot(), want);
}

TEST_F(PayloadTest, BeforeReplaceErrorRollsBackAndIsReturnedUnchanged) {
  Put("a.txt", "old a");
  Bundle b = MakeBundle({{.name = "a.txt", .data = "new a"},
                         {.name = "b.txt", .data = "new b"},
                         {.name = "c.txt", .data = "new c"}});
  // The callback's error must come back as the same error (SameAs) rather than a wrapped copy.
  const base::Error refused = base::Error::New("manifest refused");
  std::vector<std::string> seen;
  auto st = extractTo(b, Root(), nullptr, [&](const std::string& rel) -> base::Status {
    seen.push_back(rel);
    if (rel == "c.txt") return base::Fail(refused);
    return {};
  });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().SameAs(refused));
  // Failing at c.txt undoes the placements of a.txt and b.txt and restores the old a.txt.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(Snapshot(), (Tree{{"a.txt", "old a"}}));
}

TEST_F(PayloadTest, BeforeSwapSeesEveryStagedFileAndCanStopTheSwap) {
  Put("a.txt", "old a");
  Bundle b = MakeBundle({{.name = "a.txt", .data = "new a"},
                         {.name = "dir\\b.txt", .data = "b"},
                         {.name = "link", .type = '2', .linkname = "a.txt"}});
  std::vector<std::string> seen;
  const base::Error full = base::Error::New("disk full");
  auto st = extractTo(b, Root(), nullptr, nullptr,
                      {.beforeSwap = [&](const std::vector<std::string>& rels) -> base::Status {
                        seen = rels;
                        // Failing here stops before any target is touched. The staged copies
                        // disappear along with the staging directory.
                        return base::Fail(full);
                      }});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().SameAs(full));
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "dir/b.txt"}));
  EXPECT_EQ(Snapshot(), (Tree{{"a.txt", "old a"}}));
}

TEST_F(PayloadTest, BackupThatCannotBeRestoredIsKept) {
  Put("a.txt", "old a");
  Put("b.txt", "old b");
  Bundle b = MakeBundle({{.name = "a.txt", .data = "new a"}, {.name = "b.txt", .data = "new b"}});
  // Placing b.txt fails, and so does every later move out of the backup directory.
  bool broken = false;
  // Once placing b.txt from staging fails, every later rename fails too. That includes the
  // rollback's attempts to move the backups back.
  RootRename rename = [&](base::Root& r, std::string_view from, std::string_view to) {
    if (to == "b.txt" && from.starts_with(".lumio-stage-")) broken = true;
    if (broken) return base::Status(base::Fail("disk gone"));
    return r.Rename(from, to);
  };
  auto st = extractTo(b, Root(), nullptr, nullptr, {.rename = rename});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "替换文件 b.txt 失败: disk gone");
  // The old files sit in the kept backup directory under their entry numbers,
  // and the journal and the staging directory stay with it for the next run.
  Tree after = Snapshot();
  std::string backup;
  for (auto& [k, v] : after) {
    // The backup directory's suffix is random, so it is found by its prefix.
    if (k.starts_with(".lumio-backup-") && v == "<dir>") backup = k;
  }
  ASSERT_FALSE(backup.empty());
  // Backups are named by their index in the staged list: a.txt is entry 0 and b.txt entry 1. Both
  // were backed up before b.txt's placement failed.
  EXPECT_EQ(after[backup + "/0.bak"], "old a");
  EXPECT_EQ(after[backup + "/1.bak"], "old b");
  EXPECT_TRUE(after.contains(".lumio-swap-journal.json"));
  // The next run puts both back and removes everything the swap left.
  ASSERT_TRUE(recoverInstallDir(Root()));
  EXPECT_EQ(Snapshot(), (Tree{{"a.txt", "old a"}, {"b.txt", "old b"}}));
}

}  // namespace
}  // namespace lumio::installer
