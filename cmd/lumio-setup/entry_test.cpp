#include "cmd/lumio-setup/entry.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"

namespace lumio::setup {
namespace {

using V = std::vector<std::string>;

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::MkdirTemp("", "entry-test-*").value();
    std::string meta = R"({"name":"Lumio","version":"1.0.0"})";
    setup_ = base::path::Join(dir_, "Lumio-Setup.exe");
    // The file is stub bytes, a 7-byte "payload", the JSON metadata, then a trailer built from 7
    // and the metadata's length.
    ASSERT_TRUE(base::WriteFile(setup_, "MZstub" + std::string("payload") + meta +
                                            installer::EncodeTrailer(7, meta.size())));
    hooks_.runSilent = [this](const CLIArgs& a, const installer::Bundle* b) -> base::Status {
      calls_.push_back("silent");
      args_ = a;
      version_ = b ? b->Meta.Version : "<none>";
      // With fail_ set, the silent hook returns this error, which RunEntry must write to stderr
      // followed by a newline.
      if (fail_) return base::Fail("Lumio 正在运行");
      return {};
    };
    hooks_.runWizard = [this](const CLIArgs& a, const installer::Bundle* b) {
      calls_.push_back("wizard");
      args_ = a;
      version_ = b ? b->Meta.Version : "<none>";
      return 0;
    };
    hooks_.writeStderr = [this](std::string_view s) { stderr_ += s; };
  }
  // The removal result is discarded, so a cleanup failure never fails the test.
  void TearDown() override { (void)base::RemoveAll(dir_); }

  std::string dir_, setup_, stderr_, version_;
  V calls_;
  CLIArgs args_;
  bool fail_ = false;
  EntryHooks hooks_;
};

TEST_F(EntryTest, InstallerOpensItsOwnBundle) {
  EXPECT_EQ(RunEntry(setup_, V{}, hooks_), 0);
  EXPECT_EQ(calls_, V{"wizard"});
  EXPECT_EQ(version_, "1.0.0");
  // calls_ accumulates across runs, so after the wizard run the silent run appends a second entry.
  EXPECT_EQ(RunEntry(setup_, V{"/S", "--launch"}, hooks_), 0);
  EXPECT_EQ(calls_, (V{"wizard", "silent"}));
  EXPECT_TRUE(args_.launch);
  EXPECT_EQ(version_, "1.0.0");
}

TEST_F(EntryTest, MissingOrBrokenBundleIsNotReportedHere) {
  // Neither a nonexistent file nor an empty path opens a bundle; the hook still runs with null and
  // returns 0, and stderr stays empty.
  EXPECT_EQ(RunEntry(base::path::Join(dir_, "nothing.exe"), V{"/s"}, hooks_), 0);
  EXPECT_EQ(version_, "<none>");
  EXPECT_EQ(RunEntry("", V{}, hooks_), 0);
  EXPECT_EQ(version_, "<none>");
  EXPECT_EQ(stderr_, "");
}

TEST_F(EntryTest, UninstallerNeverOpensTheBundleAndUsesItsFolder) {
  std::string uninst = base::path::Join(dir_, "UNINSTALL.EXE");
  ASSERT_TRUE(base::Rename(setup_, uninst));  // still carries a payload
  RunEntry(uninst, V{}, hooks_);
  EXPECT_EQ(version_, "<none>");
  EXPECT_TRUE(args_.uninstall);
  // The name matches "Uninstall.exe" ignoring ASCII case, so the uninstaller's folder becomes the
  // directory.
  EXPECT_EQ(args_.dir, dir_);
  // An explicit directory wins over the own folder.
  RunEntry(uninst, V{"--dir=D:\\Other"}, hooks_);
  EXPECT_EQ(args_.dir, "D:\\Other");
  // A name that only begins with "uninstall" does not take its own folder.
  RunEntry(base::path::Join(dir_, "uninstall-old.exe"), V{}, hooks_);
  EXPECT_TRUE(args_.uninstall);
  EXPECT_EQ(args_.dir, "");
  // The uninstall switch on the setup file does not open the bundle either.
  RunEntry(setup_ + ".missing", V{"--uninstall"}, hooks_);
  EXPECT_EQ(version_, "<none>");
}

TEST_F(EntryTest, SilentFailureExitsWithOneAndALine) {
  fail_ = true;
  // The silent hook's failure becomes exit code 1.
  EXPECT_EQ(RunEntry(setup_, V{"--silent"}, hooks_), 1);
  EXPECT_EQ(stderr_, "Lumio 正在运行\n");
}

}  // namespace
}  // namespace lumio::setup
