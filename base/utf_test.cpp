/*
 * Tests the UTF-8/UTF-16 round trip, replacement of invalid input, case-insensitive comparison and
 * white-space trimming.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Utf, RoundTripAndInvalid) {
  std::string s = "Lumio 安装程序 😀";
  std::u16string u = Utf8ToUtf16(s);
  // Six units for the ASCII prefix and its space, four for the CJK characters, one for the space
  // and two for the emoji.
  EXPECT_EQ(u.size(), 6u + 4u + 1u + 2u);  // surrogate pair for the emoji
  EXPECT_EQ(Utf16ToUtf8(u), s);
  EXPECT_EQ(Utf8ToUtf16("\xff"
                        "a"),
            u"\uFFFDa");
  // Each of the two bytes of the cut-off sequence gives its own U+FFFD, because a failed decode
  // advances one byte.
  EXPECT_EQ(Utf8ToUtf16("\xe4\xb8"), u"\uFFFD\uFFFD");  // truncated sequence
  // A lone high surrogate is written as the three-byte UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf, CaseAndSpace) {
  EXPECT_TRUE(EqualFoldAscii("Uninstall.EXE", "uninstall.exe"));
  EXPECT_FALSE(EqualFoldAscii("a", "ab"));
  // This passes through SimpleLower's Latin-1 range, where an uppercase letter plus 32 is its
  // lowercase form.
  EXPECT_TRUE(EqualFold("ÄPFEL", "äpfel"));
  EXPECT_EQ(AsciiLower("/S --SILENT"), "/s --silent");
  EXPECT_TRUE(IsAscii("Lumio/Uninstall.exe"));
  EXPECT_FALSE(IsAscii("\xC3\x84pfel"));
  EXPECT_EQ(TrimSpace("  \t a b \n"), "a b");
  EXPECT_EQ(TrimSpace("\u3000x\u00a0"), "x");
  EXPECT_EQ(TrimSpace("   "), "");
}

}  // namespace
}  // namespace base
