/*
 * Checks offsets of +08:00, +00:00 and -05:30: the absolute value of -19800 seconds is 330
 * minutes, giving 05:30. It also matches local formatting of 86400*365 seconds after the epoch
 * against a 1971-01-01 or 1971-01-02 pattern.
 */
#include "base/timefmt.h"

#include <gtest/gtest.h>

#include <regex>

namespace base {
namespace {

TEST(TimeFormat, RFC3339) {
  EXPECT_EQ(FormatRFC3339(2026, 12, 16, 10, 32, 22, 8 * 3600), "2026-12-16T10:32:22+08:00");
  EXPECT_EQ(FormatRFC3339(2026, 1, 2, 3, 4, 5, 0), "2026-01-02T03:04:05+00:00");
  EXPECT_EQ(FormatRFC3339(2026, 1, 2, 3, 4, 5, -(5 * 3600 + 30 * 60)), "2026-01-02T03:04:05-05:30");
  std::string now = FormatRFC3339Local(std::chrono::system_clock::from_time_t(86400 * 365));
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(1971-01-0[12]T\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << now;
}

}  // namespace
}  // namespace base
