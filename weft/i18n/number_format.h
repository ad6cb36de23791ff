// Locale-aware decimal formatting: the locale's decimal and grouping
// separators, grouping sizes (Indian 3;2) and minimum grouping digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace weft::i18n {

struct NumberOptions {
  bool grouping = true;
  bool percent = false;  // multiply by 100 and add the locale's percent sign
  int min_fraction = 0;
  int max_fraction = 3;
};

std::string FormatNumber(std::string_view locale, double value, const NumberOptions& opts = {});
std::string FormatNumber(std::string_view locale, int64_t value, const NumberOptions& opts = {});

namespace internal {
// The ASCII decimal ("-1234.5") a value is displayed as under the options,
// before localisation; plural rules read their operands from it.
std::string DecimalDigits(double value, const NumberOptions& opts);
std::string DecimalDigits(int64_t value, const NumberOptions& opts);
// Localises an ASCII decimal from DecimalDigits.
std::string Localize(std::string_view locale, std::string_view digits, const NumberOptions& opts);
}  // namespace internal

}  // namespace weft::i18n
