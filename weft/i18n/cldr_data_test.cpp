// The committed CLDR tables are what tools/gen-cldr makes of the installed
// CLDR data (Debian unicode-cldr-core).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(CldrData, CommittedTablesAreCurrent) {
  const std::string cldr = "/usr/share/unicode/cldr/common";
  if (!std::filesystem::exists(cldr + "/supplemental/plurals.xml")) {
    GTEST_SKIP() << "CLDR data not installed (unicode-cldr-core)";
  }
  if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "python3 not available";
  std::string cmd = "python3 \"" LUMIO_SOURCE_DIR
                    "/tools/gen-cldr/gen_cldr.py\" --check --cldr \"" +
                    cldr + "\" --out \"" LUMIO_SOURCE_DIR "/weft/i18n/cldr_data.cpp\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "run tools/gen-cldr/gen_cldr.py";
}

}  // namespace
