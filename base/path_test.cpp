/*
 * Table tests run each input through Clean, Base, Dir and IsAbs in one style, and a second test
 * covers Join, VolumeName, Ext and ToSlash. The POSIX rows show that '\' is an ordinary character
 * in that style. The Windows rows cover drive-relative paths and a UNC share whose ".." cannot
 * climb above the share.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace base::path {
namespace {

struct Case {
  Style style;
  std::string in, clean, base, dir;
  bool abs;
};

// Each row gives the input, then the expected Clean, Base and Dir results and whether IsAbs holds;
// SCOPED_TRACE tags any failure with the input.
TEST(Path, Table) {
  const Case cases[] = {
      {Style::kPosix, "", ".", ".", ".", false},
      {Style::kPosix, "a//b/./c/..", "a/b", "..", "a/b/c", false},
      {Style::kPosix, "/../x", "/x", "x", "/", true},
      {Style::kPosix, "../../x", "../../x", "x", "../..", false},
      {Style::kPosix, "/a/b/", "/a/b", "b", "/a/b", true},
      {Style::kPosix, "a\\b", "a\\b", "a\\b", ".", false},
      {Style::kWindows, "C:\\Apps\\..\\Lumio\\", "C:\\Lumio", "Lumio", "C:\\Lumio", true},
      {Style::kWindows, "C:/x/y", "C:\\x\\y", "y", "C:\\x", true},
      {Style::kWindows, "C:", "C:.", "\\", "C:.", false},
      {Style::kWindows, "C:x", "C:x", "x", "C:.", false},
      {Style::kWindows, "\\\\srv\\share\\a\\..", "\\\\srv\\share\\", "..", "\\\\srv\\share\\a",
       true},
      {Style::kWindows, "a\\b.txt", "a\\b.txt", "b.txt", "a", false},
      {Style::kWindows, "\\x", "\\x", "x", "\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in, c.style), c.clean);
    EXPECT_EQ(Base(c.in, c.style), c.base);
    EXPECT_EQ(Dir(c.in, c.style), c.dir);
    EXPECT_EQ(IsAbs(c.in, c.style), c.abs);
  }
}

TEST(Path, JoinVolumeExt) {
  EXPECT_EQ(Join({"a", "", "b/../c"}, Style::kPosix), "a/c");
  // Only all-empty elements yield "", unlike Clean of an empty path, which gives ".".
  EXPECT_EQ(Join({"", ""}, Style::kPosix), "");
  EXPECT_EQ(Join({"D:\\Apps", "Lumio"}, Style::kWindows), "D:\\Apps\\Lumio");
  // A bare drive stays drive-relative instead of gaining a separator.
  EXPECT_EQ(Join({"C:", "a"}, Style::kWindows), "C:a");
  EXPECT_EQ(VolumeName("\\\\host\\share\\x", Style::kWindows), "\\\\host\\share");
  EXPECT_EQ(VolumeName("C:\\x", Style::kPosix), "");
  EXPECT_EQ(Ext("dir.d/file.tar.zst", Style::kPosix), ".zst");
  EXPECT_EQ(Ext("dir.d/file", Style::kPosix), "");
  EXPECT_EQ(ToSlash("a\\b", Style::kWindows), "a/b");
}

}  // namespace
}  // namespace base::path
