/*
 * Pins the PowerShell encoding and the output protocol: each case feeds chunks through a fresh
 * PowerShellOutput and compares the kept result and the reported percentages.
 */
#include <gtest/gtest.h>

#include "internal/media/powershell.h"

namespace lumio::media {
namespace {

TEST(EncodePowerShellTest, UTF16LittleEndianBase64) {
  EXPECT_EQ(encodePowerShell(""), "");
  EXPECT_EQ(encodePowerShell("A"), "QQA=");
  EXPECT_EQ(encodePowerShell("'done'"), "JwBkAG8AbgBlACcA");
  // U+4E2D, then U+1F3AC as a surrogate pair (D83C DFAC).
  EXPECT_EQ(encodePowerShell("\xE4\xB8\xAD\xF0\x9F\x8E\xAC"), "LU482Kzf");
}

struct Parsed {
  std::optional<std::string> result;
  std::vector<int> percents;
};

// Feed's return value is ignored, so the cases also show that the reader itself drops data after a
// stop.
Parsed parse(const std::vector<std::string>& chunks) {
  Parsed p;
  PowerShellOutput out([&](int pct) { p.percents.push_back(pct); });
  for (const auto& c : chunks) out.Feed(c);
  out.Finish();
  p.result = out.Result();
  return p;
}

// The cases show CLIXML lines skipped, a result split over chunks joined before trimming removes
// its carriage return, and blank output leaving no result.
TEST(PowerShellOutputTest, Protocol) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::optional<std::string> result;
    std::vector<int> percents;
  } cases[] = {
      {"clixml then done",
       {"#< CLIXML\r\n<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/"
        "2004/04\"><Obj S=\"progress\" RefId=\"0\"></Obj></Objs>\r\ndone\r\n"},
       "done",
       {}},
      {"progress then done",
       {"progress 0\nprogress 35\n", "progress 80\ndone\n"},
       "done",
       {0, 35, 80}},
      {"bad progress is neither", {"progress abc\nprogress 12x\n"}, std::nullopt, {}},
      {"last result wins, trimmed", {"  missing \n\t\ninstalled  "}, "installed", {}},
      {"split lines", {"err", "or 0x8007", "3CF3\r", "\n"}, "error 0x80073CF3", {}},
      {"nothing", {"", "\r\n  \n"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.chunks);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.percents, c.percents);
  }
}

// The second parse stops on "b\n" because 65536 pending bytes plus one exceed kMaxLine, so "error
// late" is never read. The third overflows within its first chunk, so the progress line in the
// next chunk is never reported.
TEST(PowerShellOutputTest, AnOverlongLineEndsTheReading) {
  const std::string longest(PowerShellOutput::kMaxLine, 'a');
  EXPECT_EQ(parse({"done\n", longest + "\n"}).result, longest);
  Parsed p = parse({"done\n", longest, "b\n", "error late\n"});
  EXPECT_EQ(p.result, "done");
  p = parse({"done\n" + longest + "b", "\nprogress 5\n"});
  EXPECT_EQ(p.result, "done");
  EXPECT_TRUE(p.percents.empty());
}

// A null callback makes an empty std::function, which line checks before calling it.
TEST(PowerShellOutputTest, NoCallbackIsFine) {
  PowerShellOutput out(nullptr);
  out.Feed("progress 50\ndone");
  out.Finish();
  EXPECT_EQ(out.Result(), "done");
}

// Confirms that the sideload script takes the package path from the environment rather than from
// spliced text, and that the store script names its install call.
TEST(HEVCScriptsTest, PresenceCheckAndDataOnlyInputs) {
  EXPECT_EQ(hevcPresenceScript(),
            "if (Get-AppxPackage -Name 'Microsoft.HEVCVideoExtension') { 'installed' } else { "
            "'missing' }");
  // The package path is read from the environment inside the script.
  EXPECT_NE(hevcSideloadScript().find("Add-AppxPackage -Path $env:LUMIO_HEVC_PATH"),
            std::string::npos);
  EXPECT_NE(hevcStoreInstallScript().find("StartProductInstallAsync($id, '', 'Lumio', '', $null)"),
            std::string::npos);
}

}  // namespace
}  // namespace lumio::media
