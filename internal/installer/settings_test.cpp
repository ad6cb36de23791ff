/*
 * Tests the settings file. It covers merging enabledModes into an existing object while keeping
 * other members and rewriting their numbers, replacing non-object or unparsable content, and
 * rejecting a selection with no known mode. It also covers creating missing parent directories,
 * reading malformed files as no selection, and resolving the install directory.
 */
#include "internal/installer/settings.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/install_dir.h"

namespace lumio::installer {
namespace {

using V = std::vector<std::string>;

// Each test gets a fresh temporary directory. The settings file sits in a Lumio subdirectory that
// exists only after Write or WriteEnabledModes creates it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::MkdirTemp("", "settings-test-*").value();
    file_ = base::path::Join({dir_, "Lumio", "settings.json"});
  }
  void TearDown() override { (void)base::RemoveAll(dir_); }
  // "<missing>" stands for an unreadable file, so comparisons fail readably instead of throwing.
  std::string Read() { return base::ReadFile(file_).value_or("<missing>"); }
  void Write(const std::string& s) {
    ASSERT_TRUE(base::MkdirAll(base::path::Dir(file_)));
    ASSERT_TRUE(base::WriteFile(file_, s));
  }
  std::string dir_, file_;
};

TEST_F(SettingsTest, WriteMergesAndKeepsOtherMembers) {
  Write(R"({"theme":"dark","mode":"ncm","volume":3.0,"big":1e300,"n":[1,2.5]})");
  ASSERT_TRUE(WriteEnabledModes(file_, V{"netease", "douyin"}));
  // Keys come out sorted, and enabledModes is normalized and sorted. mode "ncm" is kept because
  // its canonical ID, netease, is selected. 3.0 is written as 3, while 1e300 stays a float because
  // it is outside the integer range.
  EXPECT_EQ(Read(),
            "{\n  \"big\": 1e+300,\n  \"enabledModes\": [\n    \"douyin\",\n    \"netease\"\n  ],\n"
            "  \"mode\": \"ncm\",\n  \"n\": [\n    1,\n    2.5\n  ],\n  \"theme\": \"dark\",\n"
            "  \"volume\": 3\n}");
  // netease is no longer selected, so "ncm" no longer matches and mode becomes the first
  // normalized ID, douyin.
  ASSERT_TRUE(WriteEnabledModes(file_, V{"douyin"}));
  auto r = ReadEnabledModes(file_);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.ids, V{"douyin"});
  EXPECT_NE(Read().find("\"mode\": \"douyin\""), std::string::npos);
  EXPECT_NE(Read().find("\"theme\": \"dark\""), std::string::npos);
  // No temporary file is left next to the settings.
  EXPECT_EQ(base::ListDir(base::path::Dir(file_)).value(), V{"settings.json"});
}

TEST_F(SettingsTest, WriteReplacesNonObjectsAndRejectsEmpty) {
  // A null, an array, invalid JSON and whitespace alike are replaced by a fresh object holding
  // only the two setup members.
  for (const char* content : {"null", "[1,2]", "not json", "   "}) {
    Write(content);
    ASSERT_TRUE(WriteEnabledModes(file_, V{"bili"}));
    EXPECT_EQ(Read(),
              "{\n  \"enabledModes\": [\n    \"bilibili\"\n  ],\n  \"mode\": \"bilibili\"\n}")
        << content;
  }
  // "nope" normalizes to nothing, so the write is refused with the message.
  auto st = WriteEnabledModes(file_, V{"nope"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "至少需要选择一个功能模块");
  // A blank path reports success and writes nothing.
  EXPECT_TRUE(WriteEnabledModes("  ", V{"dy"}));  // blank path: nothing written
}

TEST_F(SettingsTest, WriteCreatesMissingDirectories) {
  ASSERT_TRUE(WriteEnabledModes(file_, V{"hg", "dy"}));
  // The normalized IDs come back sorted: {"hg", "dy"} becomes douyin, hongguo.
  EXPECT_EQ(ReadEnabledModes(file_).ids, (V{"douyin", "hongguo"}));
}

TEST_F(SettingsTest, ReadTreatsMalformedAsMissing) {
  // Aliases in any case ("DY") are accepted. A parsed file whose IDs are all unknown, a non-array,
  // or a non-string element all read as not found.
  const std::pair<const char*, bool> cases[] = {
      {R"({"enabledModes":["ncm","DY"]})", true},
      {R"({"enabledModes":["x","y"]})", false},
      {R"({"enabledModes":"douyin"})", false},
      {R"({"enabledModes":["douyin",1]})", false},
      {R"({})", false},
      {R"([])", false},
      {"null", false},
      {"{", false},
  };
  for (const auto& [content, found] : cases) {
    Write(content);
    EXPECT_EQ(ReadEnabledModes(file_).found, found) << content;
  }
  Write(R"({"enabledModes":["ncm","DY"]})");
  EXPECT_EQ(ReadEnabledModes(file_).ids, (V{"douyin", "netease"}));
  // A missing file and a blank path both read as not found.
  EXPECT_FALSE(ReadEnabledModes(base::path::Join(dir_, "missing.json")).found);
  EXPECT_FALSE(ReadEnabledModes(" ").found);
}

TEST_F(SettingsTest, ResolveInstallDir) {
  std::string apps = base::path::Join(dir_, "Apps");
  ASSERT_TRUE(base::MkdirAll(base::path::Join(apps, "Other")));
  std::string empty = base::path::Join(dir_, "Empty");
  ASSERT_TRUE(base::MkdirAll(empty));
  // A blank directory resolves to "". An existing non-empty directory gets Lumio appended, even
  // after "/./" is cleaned off. The registered installation, a directory already named lumio, a
  // new directory and an empty directory are each kept as given.
  EXPECT_EQ(ResolveInstallDir("  ", ""), "");
  EXPECT_EQ(ResolveInstallDir(apps, ""), base::path::Join(apps, "Lumio"));
  EXPECT_EQ(ResolveInstallDir(apps + "/./", ""), base::path::Join(apps, "Lumio"));
  EXPECT_EQ(ResolveInstallDir(apps, apps), apps);  // the registered installation
  EXPECT_EQ(ResolveInstallDir(base::path::Join(dir_, "lumio"), ""),
            base::path::Join(dir_, "lumio"));
  EXPECT_EQ(ResolveInstallDir(base::path::Join(dir_, "New"), ""), base::path::Join(dir_, "New"));
  EXPECT_EQ(ResolveInstallDir(empty, ""), empty);
}

}  // namespace
}  // namespace lumio::installer
