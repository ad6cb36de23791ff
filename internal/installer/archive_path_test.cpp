/*
 * Checks that cleaned names stay inside the install directory, and that localizing rejects names
 * Windows cannot store on every platform while accepting their look-alikes.
 */
#include "internal/installer/archive_path.h"

#include <gtest/gtest.h>

#include "base/path.h"

namespace lumio::installer {
namespace {

TEST(CleanArchiveName, KeepsEveryNameInsideTheInstallDirectory) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"../../x.txt", "x.txt"},
      {"a\\b.txt", "a/b.txt"},
      {"/", ""},
      {"./", ""},
      {"a//b/./c", "a/b/c"},
      {"/abs/file", "abs/file"},
      {"a/../../b", "b"},
      {"..\\..\\evil.dll", "evil.dll"},
      {"dir/", "dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanArchiveName(c.in), c.want) << c.in;
}

TEST(LocalizeArchivePath, RejectsWhatWindowsCannotStoreOnEveryPlatform) {
  using std::string_literals::operator""s;
  // Each bad name is cleaned before it is localized; the s suffix keeps the NUL inside "a\0b".
  for (std::string bad :
       {"C:/x"s, "a/b:stream"s, "a\0b"s, "NUL.txt"s, "con"s, "sub/AUX"s, "com1.log"s, "LPT9"s,
        "COM\u00b2"s, "nul .txt"s, "CONIN$"s, "conout$.x"s}) {
    EXPECT_FALSE(localizeArchivePath(cleanArchiveName(bad))) << bad;
  }
  // These names are already clean, so they are localized directly and must come back only with
  // separators converted.
  for (std::string ok : {"console.txt", "com10", "lpt", "nulx", "docs/.lumio-installed-files.json",
                         "COM0", "a b/c d.txt"}) {
    auto local = localizeArchivePath(ok);
    ASSERT_TRUE(local) << ok;
    EXPECT_EQ(*local, base::path::FromSlash(ok));
  }
}

}  // namespace
}  // namespace lumio::installer
