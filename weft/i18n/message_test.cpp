/*
 * Tests parsing and formatting together through a helper that turns a parse failure into an
 * "error: ..." string. A syntax mistake in a case therefore shows up as a mismatched expectation.
 * Table-driven cases cover apostrophe escapes, plural and ordinal categories with offsets and
 * nesting, number, date and time styles, and extreme values. Separate tests check each syntax
 * error's byte offset, its message prefix and the nesting limit.
 */
#include "weft/i18n/message.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace weft::i18n {
namespace {

// Defaults to English with no arguments; the locale and args go straight to FormatMessage.
std::string format(std::string_view pattern, const Args& args = {},
                   std::string_view locale = "en") {
  auto m = ParseMessage(pattern);
  if (!m) return "error: " + m.error().Text();
  return FormatMessage(*m, locale, args);
}

TEST(Message, LiteralsArgumentsAndApostrophes) {
  struct Case {
    const char* pattern;
    Args args;
    const char* want;
  } cases[] = {
      {"Hello, {name}!", {{"name", "Ann"}}, "Hello, Ann!"},
      {"{0} and {1}", {{"0", "A"}, {"1", "B"}}, "A and B"},
      {"{ name }", {{"name", "spaced"}}, "spaced"},
      {"Missing {who}", {}, "Missing {who}"},
      {"I''m here", {}, "I'm here"},
      {"It's {x}", {{"x", "ok"}}, "It's ok"},  // a lone apostrophe is literal
      {"'{literal}'", {}, "{literal}"},
      {"'{a''b}' c", {}, "{a'b} c"},
      {"a '}' b", {}, "a } b"},
      {"'{unterminated", {}, "{unterminated"},
      {"a '#' b", {}, "a '#' b"},  // "#" is special only in plural branches
      {"{n, plural, other {'#' is #}}", {{"n", 3}}, "# is 3"},
      {"{n, plural, other {it''s #}}", {{"n", 3}}, "it's 3"},
      {"{n}", {{"n", 1234567}}, "1,234,567"},
  };
  // The pattern is streamed so a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(format(c.pattern, c.args), c.want) << c.pattern;
}

TEST(Message, PluralExactOneOther) {
  const char* p = "{n, plural, =0 {no files} one {# file} other {# files}}";
  EXPECT_EQ(format(p, {{"n", 0}}), "no files");
  EXPECT_EQ(format(p, {{"n", 1}}), "1 file");
  EXPECT_EQ(format(p, {{"n", 5}}), "5 files");
  EXPECT_EQ(format(p, {{"n", 1234}}), "1,234 files");
  // 1.5 keeps its visible fraction digit and so falls to "other" in English.
  EXPECT_EQ(format(p, {{"n", 1.5}}), "1.5 files");
  EXPECT_EQ(format(p, {{"n", "1"}}), "1 file");  // a numeric string counts as a number
  // A non-numeric value takes the other branch, and # prints the text itself.
  EXPECT_EQ(format(p, {{"n", "many"}}), "many files");
  EXPECT_EQ(format(p, {{"n", 1234}}, "de"), "1.234 files");
}

TEST(Message, PluralOffset) {
  const char* p =
      "{n, plural, offset:1 =0 {nobody} =1 {just {host}} one {{host} and # other} "
      "other {{host} and # others}}";
  EXPECT_EQ(format(p, {{"n", 0}, {"host", "Ann"}}), "nobody");
  // With offset:1, n = 1 matches "=1" on the raw value. n = 2 shows # as 1 and selects "one".
  EXPECT_EQ(format(p, {{"n", 1}, {"host", "Ann"}}), "just Ann");
  EXPECT_EQ(format(p, {{"n", 2}, {"host", "Ann"}}), "Ann and 1 other");
  EXPECT_EQ(format(p, {{"n", 3}, {"host", "Ann"}}), "Ann and 2 others");
}

TEST(Message, ExtremeValuesStayDefined) {
  // The offset is whole but not below 1e15, so the double path runs: 1 - 1e20 gives about -1e20,
  // printed with grouping.
  EXPECT_EQ(format("{n, plural, offset:99999999999999999999 other {#}}", {{"n", 1}}),
            "-100,000,000,000,000,000,000");  // in double precision
  EXPECT_EQ(format("{n, plural, offset:-1 other {#}}", {{"n", INT64_MAX}}),
            "9,223,372,036,854,775,808");  // past int64: computed in double
  // Both values lie beyond the date range and format as empty strings, leaving only the space
  // between them.
  EXPECT_EQ(format("{t, date} {t, time}", {{"t", 1e300}}), " ");
  // 1e300 has 301 integer digits and no fraction. Grouped in threes that is 1 + 100 × 3, hence 100
  // separators.
  EXPECT_EQ(format("{n, number}", {{"n", 1e300}}).size(), 401u);  // 301 digits, 100 separators
}

TEST(Message, SelectOrdinalAndNesting) {
  const char* ord = "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}";
  EXPECT_EQ(format(ord, {{"n", 1}}), "1st");
  EXPECT_EQ(format(ord, {{"n", 2}}), "2nd");
  EXPECT_EQ(format(ord, {{"n", 3}}), "3rd");
  // 11 is "other" in English ordinals despite ending in 1, while 22 picks "two".
  EXPECT_EQ(format(ord, {{"n", 11}}), "11th");
  EXPECT_EQ(format(ord, {{"n", 22}}), "22nd");

  const char* nested =
      "{g, select, female {{n, plural, one {She has # cat} other {She has # cats}}} "
      "other {{n, plural, one {They have # cat} other {They have # cats}}}}";
  EXPECT_EQ(format(nested, {{"g", "female"}, {"n", 1}}), "She has 1 cat");
  EXPECT_EQ(format(nested, {{"g", "female"}, {"n", 4}}), "She has 4 cats");
  EXPECT_EQ(format(nested, {{"g", "x"}, {"n", 1}}), "They have 1 cat");
  // Russian categories inside a select.
  const char* ru = "{g, select, other {{n, plural, one {# файл} few {# файла} other {# файлов}}}}";
  // In Russian, 21 is "one" and 3 is "few", while 11 ends up in the other branch.
  EXPECT_EQ(format(ru, {{"g", "a"}, {"n", 21}}, "ru"), "21 файл");
  EXPECT_EQ(format(ru, {{"g", "a"}, {"n", 3}}, "ru"), "3 файла");
  EXPECT_EQ(format(ru, {{"g", "a"}, {"n", 11}}, "ru"), "11 файлов");
}

TEST(Message, NumberDateAndTimeStyles) {
  struct Case {
    const char* pattern;
    Value v;
    const char* locale;
    const char* want;
  } cases[] = {
      {"{v, number}", 1234.5, "en", "1,234.5"},
      {"{v, number}", 1234.5, "de", "1.234,5"},
      {"{v, number, integer}", 2.7, "en", "3"},
      {"{v, number, percent}", 0.5, "en", "50%"},
      {"{v, number, ::group-off}", 12345, "en", "12345"},
      {"{v, number, ::.00}", 3, "en", "3.00"},
      {"{v, number}", "text", "en", "text"},
      {"{v, date}", 0, "en", "1970-01-01"},
      {"{v, date, long}", 951782400, "en", "2000-02-29"},
      {"{v, time, short}", 3661, "en", "01:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.pattern, {{"v", c.v}}, c.locale), c.want) << c.pattern;
  }
}

TEST(Message, SyntaxErrorsHaveTheirPosition) {
  struct Case {
    const char* pattern;
    size_t offset;
  } cases[] = {
      {"{", 0},
      {"abc}", 3},
      {"x {n, plural, one {x}", 2},
      {"{n, foo}", 4},
      {"{01}", 1},
      {"{1a}", 1},
      {"{n, plural, single {x} other {y}}", 12},
      {"{n, number, fancy}", 12},
      {"{n, number, ::group-on}", 14},
      {"{n, plural, one {a} one {b} other {c}}", 20},
      {"{n, select, a {x}}", 17},  // a select needs "other"
      {"{n, plural, =x {a} other {b}}", 13},
      {"{n, plural}", 10},
      {"{n, plural, other x}", 18},
      {"{n,}", 3},
  };
  // Every pattern must fail, at the given offset and with the fixed "i18n: syntax error at offset
  // N: " prefix.
  for (const auto& c : cases) {
    auto m = ParseMessage(c.pattern);
    ASSERT_FALSE(m) << c.pattern;
    EXPECT_EQ(m.error().offset, c.offset) << c.pattern << ": " << m.error().reason;
    EXPECT_TRUE(m.error().Text().starts_with("i18n: syntax error at offset " +
                                             std::to_string(c.offset) + ": "))
        << m.error().Text();
  }
}

// Forty nested selects go past the depth cap, which rejects the 17th nested argument.
TEST(Message, DeepNestingIsRejected) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "{a, select, other {";
  for (int i = 0; i < 40; ++i) deep += "}}";
  auto m = ParseMessage(deep);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().reason, "arguments nested too deeply");
}

}  // namespace
}  // namespace weft::i18n
