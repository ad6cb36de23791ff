// CLDR plural rules (cardinal and ordinal) evaluated on the operands of a
// decimal number as it is displayed.
#pragma once

#include <cstdint>
#include <string_view>

namespace weft::i18n {

// The cardinal category ("zero", "one", "two", "few", "many" or "other") of a
// number in a locale's language.
std::string_view PluralCategory(std::string_view locale, double number);
// The ordinal category of a number ("one" for 1st in English, "two" for 2nd…).
std::string_view OrdinalCategory(std::string_view locale, double number);

namespace internal {

// The plural operands of a displayed decimal: n absolute value, i integer
// digits, v visible fraction digits, w the same without trailing zeros, f and t
// the fraction digits as integers with and without trailing zeros.
struct PluralOperands {
  double n = 0;
  uint64_t i = 0;
  int v = 0;
  int w = 0;
  uint64_t f = 0;
  uint64_t t = 0;
};

// Operands of an ASCII decimal such as "-1234.50"; malformed text gives 0.
PluralOperands OperandsOf(std::string_view decimal);

std::string_view PluralCategoryOf(std::string_view locale, const PluralOperands& ops, bool ordinal);

}  // namespace internal
}  // namespace weft::i18n
