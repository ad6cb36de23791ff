/*
 * Checks FormatNumber across locales with different separators, group sizes and minimum grouping
 * digits. It also covers rounding, negative zero, percent and fixed-fraction options, and the
 * int64 extremes.
 */
#include "weft/i18n/number_format.h"

#include <gtest/gtest.h>

namespace weft::i18n {
namespace {

TEST(FormatNumber, LocaleSeparatorsAndGrouping) {
  NumberOptions plain;
  NumberOptions nogroup;
  nogroup.grouping = false;
  NumberOptions percent;
  percent.percent = true;
  percent.max_fraction = 0;
  NumberOptions two;
  two.min_fraction = 2;
  two.max_fraction = 2;
  struct Case {
    const char* locale;
    double value;
    // The table holds references, so the NumberOptions locals above must outlive it.
    const NumberOptions& opts;
    const char* want;
  } cases[] = {
      {"en", 1234567.891, plain, "1,234,567.891"},
      {"de", 1234567.891, plain, "1.234.567,891"},
      {"fr", 1234.5, plain, "1\u202f234,5"},
      {"de-CH", 1234567, plain, "1\u2019234\u2019567"},
      {"en-IN", 12345678, plain, "1,23,45,678"},
      {"es", 1234, plain, "1234"},  // grouping starts at five digits in Spanish
      {"es", 12345, plain, "12.345"},
      {"zh-Hans", 1234, plain, "1,234"},
      {"en", 999, plain, "999"},
      {"en", -1234.5, plain, "-1,234.5"},
      {"en", 1.23456, plain, "1.235"},
      {"en", -0.0001, plain, "0"},
      {"en", 1234567, nogroup, "1234567"},
      {"en", 0.25, percent, "25%"},
      {"de", 0.25, percent, "25\u00a0%"},
      {"en", 1.5, two, "1.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.locale, c.value, c.opts), c.want) << c.locale << " " << c.value;
  }
  // INT64_MIN goes through the integer overload, with no overflow from negation.
  EXPECT_EQ(FormatNumber("en", int64_t{-9223372036854775807} - 1), "-9,223,372,036,854,775,808");
  // Multiplying by 100 would overflow int64, so the value is scaled in double, giving ...800
  // instead of the exact ...700.
  EXPECT_EQ(FormatNumber("en", int64_t{9223372036854775807}, percent),
            "922,337,203,685,477,580,800%");
}

}  // namespace
}  // namespace weft::i18n
