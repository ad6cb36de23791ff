/*
 * Table test for parseCLIArgs: each Case pairs an executable path and arguments with the expected
 * CLIArgs, written with designated initialisers so unnamed fields keep their defaults. The loop
 * checks every case under SCOPED_TRACE, so a failure names the case it came from.
 */
#include "cmd/lumio-setup/cli.h"

#include <gtest/gtest.h>

namespace lumio::setup {
namespace {

using V = std::vector<std::string>;

struct Case {
  const char* what;
  std::string exe;
  V args;
  CLIArgs want;
};

TEST(CLI, Table) {
  // The modes expectations follow ParseFeatureList's output, not the input order: "ncm,dy" gives
  // douyin before netease. "--dirx" and "-modesy" are neither an exact switch nor begin with
  // "--dir=" or "/modes=", so they change nothing.
  const Case cases[] = {
      {"no arguments", "C:\\dl\\Lumio-Setup.exe", {}, {}},
      {"silent forms in any case", "setup.exe", {"/S"}, {.silent = true}},
      {"-S", "setup.exe", {" -S "}, {.silent = true}},
      {"--SILENT", "setup.exe", {"--SILENT"}, {.silent = true}},
      {"launch forms", "setup.exe", {"--launch", "/LAUNCH"}, {.launch = true}},
      {"uninstall switch", "setup.exe", {"-Uninstall"}, {.uninstall = true}},
      {"/D= keeps the value's case and drops quotes",
       "setup.exe",
       {"/D=\"C:\\My Apps\\Lumio\""},
       {.dir = "C:\\My Apps\\Lumio"}},
      {"--dir takes the next argument even if it looks like a switch",
       "setup.exe",
       {"--dir", "--silent"},
       {.dir = "--silent"}},
      {"-dir with a spaced value", "setup.exe", {"-dir", "  \"D:\\A B\"  "}, {.dir = "D:\\A B"}},
      {"--dir as the last argument is ignored", "setup.exe", {"--dir"}, {}},
      {"second --dir= wins", "setup.exe", {"--dir=C:\\a", "--dir=C:\\b"}, {.dir = "C:\\b"}},
      {"--modes as the last argument", "setup.exe", {"--modes"}, {}},
      {"--modes= empty", "setup.exe", {"--modes="}, {}},
      {"--modes value", "setup.exe", {"--modes", "ncm,dy"}, {.modes = {"douyin", "netease"}}},
      {"/modes= value", "setup.exe", {"/MODES=\"bili hg\""}, {.modes = {"hongguo", "bilibili"}}},
      {"later modes replace earlier",
       "setup.exe",
       {"--modes=dy", "--modes=hg"},
       {.modes = {"hongguo"}}},
      {"unknown arguments are ignored", "setup.exe", {"/x", "--dirx", "-modesy"}, {}},
      {"uninstaller by name", "C:\\Lumio\\Uninstall.exe", {}, {.uninstall = true}},
      {"uninstaller name with suffix",
       "D:/x/uninstall-lumio.EXE",
       {"/s"},
       {.silent = true, .uninstall = true}},
      {"contains but does not begin with uninstall", "C:\\x\\lumio-uninstall.exe", {}, {}},
      {"empty path", "", {"--launch"}, {.launch = true}},
  };
  // Fields are compared one at a time rather than through operator==, so a failure shows which
  // field differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLIArgs got = parseCLIArgs(c.exe, c.args);
    EXPECT_EQ(got.silent, c.want.silent);
    EXPECT_EQ(got.uninstall, c.want.uninstall);
    EXPECT_EQ(got.launch, c.want.launch);
    EXPECT_EQ(got.dir, c.want.dir);
    EXPECT_EQ(got.modes, c.want.modes);
  }
}

}  // namespace
}  // namespace lumio::setup
