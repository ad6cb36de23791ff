/*
 * Checks Quote on empty, plain, escaped, control, NUL, DEL and multibyte UTF-8 input, and on an
 * invalid byte followed by ASCII; the NUL case needs an explicit length.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Quote, EscapesLikeGoQ) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"#fff", R"("#fff")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\r\a\b\f\v", R"("\n\t\r\a\b\f\v")"},
      {std::string("x\0y", 3), R"("x\x00y")"},
      {"\x7f", R"("\x7f")"},
      {"安装 ✓", "\"安装 ✓\""},
      {"\xff"
       "ok",
       R"("\xffok")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want) << want;
}

}  // namespace
}  // namespace base
