/*
 * Checks parseIconLocation against a table of inputs, each parsed with the same fallback path.
 */
#include "internal/installer/icon_location.h"

#include <gtest/gtest.h>

namespace lumio::installer {
namespace {

TEST(IconLocation, Table) {
  struct Case {
    const char* in;
    const char* path;
    int index;
  } cases[] = {
      {"C:\\x\\lumio-icon-0a1b2c3d.ico,0", "C:\\x\\lumio-icon-0a1b2c3d.ico", 0},
      {"C:\\x\\app.exe, -101", "C:\\x\\app.exe", -101},
      {"C:\\x\\app.exe,+3", "C:\\x\\app.exe", 3},
      {",5", ",5", 0},
      {"C:\\x\\a.ico", "C:\\x\\a.ico", 0},
      {"C:\\a,b\\x.ico", "C:\\a,b\\x.ico", 0},
      {"C:\\x.ico,1x", "C:\\x.ico,1x", 0},
      {"C:\\x.ico,99999999999", "C:\\x.ico,99999999999", 0},
      {"  ", "C:\\target.exe", 0},
      {"", "C:\\target.exe", 0},
  };
  // A trailing part that is not a whole integer that fits in an int, such as "1x" or
  // "99999999999", leaves the whole string as the path. Spaces after the comma and a leading "+"
  // are accepted.
  for (const auto& c : cases) {
    IconLocation got = parseIconLocation(c.in, "C:\\target.exe");
    EXPECT_EQ(got.path, c.path) << c.in;
    EXPECT_EQ(got.index, c.index) << c.in;
  }
}

}  // namespace
}  // namespace lumio::installer
