#include "internal/installer/recovery.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/payload.h"
#include "internal/installer/swap_journal.h"
#include "internal/installer/testing/payload_builder.h"

namespace lumio::installer {
namespace {

using testing::TarEntry;
using testing::TempDir;
using Tree = std::map<std::string, std::string>;

// An update of five files over an installation of three, killed after each
// undoable step of its swap (and of its rollback), then recovered.
class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base::MkdirAll(dir()));
    Put("Lumio.exe", "old exe");
    Put("res/icon.svg", "old svg");
    Put("README", "old readme");
    Put("user.txt", "mine");
    // A user's files that only look like the setup's: not at the top, or not the shape.
    Put("docs/.lumio-backup-x/notes.txt", "mine too");
    Put(".lumio-stage", "not a staging directory");
    before_ = Snapshot();
    const std::string path = tmp_.Join("setup.exe");
    ASSERT_TRUE(testing::WriteBundleFile(path, "MZ", testing::ZstdCompress(testing::BuildTar(kNew)),
                                         testing::MetadataFor(kNew)));
    bundle_ = *OpenBundle(path);
    root_ = std::move(*base::Root::Open(dir()));
  }
  std::string dir() const { return tmp_.Join("app"); }
  void Put(const std::string& rel, const std::string& data) {
    const std::string p = base::path::Join(dir(), base::path::FromSlash(rel));
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(p)));
    ASSERT_TRUE(base::WriteFile(p, data));
  }
  Tree Snapshot() const { return testing::SnapshotTree(dir()); }
  // The complete new installation, the user's files kept.
  Tree Updated() const {
    Tree t = before_;
    t["Lumio.exe"] = "new exe";
    t["res/new.png"] = "new png";
    t["res/icon.svg"] = "new svg";
    t["lib"] = "<dir>";
    t["lib/x.dll"] = "new dll";
    t["README"] = "new readme";
    return t;
  }
  // Runs the update with the given hooks; true when the crash hook fired.
  bool RunKilled(size_t killAfter, RootRename rename = renameInRootWithRetry) {
    bool killed = false;
    auto st = extractTo(bundle_, root_, nullptr, nullptr,
                        {.rename = std::move(rename),
                         .crashAfter = [&](size_t step) { return killed = (step == killAfter); }});
    if (killed) {
      EXPECT_FALSE(st);
    }
    return killed;
  }

  const std::vector<TarEntry> kNew = {{.name = "Lumio.exe", .data = "new exe"},
                                      {.name = "res/new.png", .data = "new png"},
                                      {.name = "res/icon.svg", .data = "new svg"},
                                      {.name = "lib/x.dll", .data = "new dll"},
                                      {.name = "README", .data = "new readme"}};
  TempDir tmp_;
  Bundle bundle_;
  base::Root root_;
  Tree before_;
};

TEST_F(RecoveryTest, KilledSwapBecomesExactlyOldOrExactlyNew) {
  // One directory to make, then a backup and a placement per file (the
  // backup of a file that had no predecessor is a step that moves nothing).
  const size_t steps = 1 + 2 * kNew.size();
  for (size_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    ASSERT_TRUE(RunKilled(k));
    ASSERT_TRUE(Snapshot().contains(".lumio-swap-journal.json"));
    ASSERT_TRUE(recoverInstallDir(root_));
    const Tree after = Snapshot();
    // Forward only once the last file is in place.
    EXPECT_EQ(after, k == steps ? Updated() : before_);
    // Back to the old version for the next round.
    if (k == steps) {
      for (const auto& [rel, data] : before_) {
        if (data != "<dir>") Put(rel, data);
      }
      ASSERT_TRUE(root_.Remove("res/new.png"));
      ASSERT_TRUE(root_.Remove("lib/x.dll"));
      ASSERT_TRUE(root_.Remove("lib"));
      ASSERT_EQ(Snapshot(), before_);
    }
  }
}

TEST_F(RecoveryTest, KilledRollbackIsFinishedByTheNextRun) {
  // The last placement fails; the rollback that follows is killed after each
  // of its steps.
  const size_t steps = 1 + 2 * kNew.size();
  for (size_t k = 1; k < steps; ++k) {
    SCOPED_TRACE("rollback killed after step " + std::to_string(k));
    RootRename failLast = [](base::Root& r, std::string_view from, std::string_view to) {
      if (from.starts_with(".lumio-stage-") && to == "README") {
        return base::Status(base::Fail("disk gone"));
      }
      return r.Rename(from, to);
    };
    // Steps 1..steps-1 succeed; rollback steps follow, counted on.
    ASSERT_TRUE(RunKilled(steps - 1 + k, failLast));
    ASSERT_TRUE(recoverInstallDir(root_));
    EXPECT_EQ(Snapshot(), before_);
  }
}

TEST_F(RecoveryTest, LeftoversWithoutJournalAndADamagedJournalAreRemoved) {
  Put(".lumio-stage-abc/res/x.png", "staged");
  Put(".lumio-backup-def/0.bak", "backed up");
  Put(".LUMIO-BACKUP-GHI/1.bak", "backed up");
  Put(".uninstall-123.tmp", "stub");
  Put(".lumio-installed-files.json.abc.tmp", "[");
  Put(".lumio-swap-journal.json.abc.tmp", "{");
  Put(".lumio-swap-journal.json", R"({"stage":"../outside"})");
  ASSERT_TRUE(recoverInstallDir(root_));
  EXPECT_EQ(Snapshot(), before_);
}

TEST_F(RecoveryTest, JournalIsReadBackAndRefusesNamesTheSetupWouldNotWrite) {
  SwapJournal j{".lumio-stage-a", ".lumio-backup-b", {"lib", "lib/x"}, {{"lib/x/y.dll", true}}};
  ASSERT_TRUE(writeSwapJournal(root_, j));
  auto read = readSwapJournal(root_);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, j);
  for (const char* bad : {
           R"({"stage":"..","backup":".lumio-backup-b","dirs":[],"entries":[]})",
           R"({"stage":".lumio-stage-a","backup":"Lumio.exe","dirs":[],"entries":[]})",
           R"({"stage":".lumio-stage-a","backup":".lumio-backup-b","dirs":["../up"],"entries":[]})",
           R"({"stage":".lumio-stage-a","backup":".lumio-backup-b","dirs":[],)"
           R"("entries":[{"path":"/abs","old":true}]})",
           R"({"stage":".lumio-stage-a","backup":".lumio-backup-b","dirs":[],)"
           R"("entries":[{"path":"NUL.txt","old":false}]})",
           "[]",
       }) {
    Put(".lumio-swap-journal.json", bad);
    auto r = readSwapJournal(root_);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(base::Is(r.error(), ErrBadSwapJournal())) << bad;
  }
}

}  // namespace
}  // namespace lumio::installer
