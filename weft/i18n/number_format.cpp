/*
 * Turns numbers into locale-specific text in two steps. DecimalDigits renders the value as a plain
 * ASCII decimal under the options, applying percent scaling, fraction limits and no negative zero.
 * Localize then rewrites that string with the locale's group and decimal separators, grouping
 * sizes and percent affixes. Symbols come from a sorted table searched along the locale's fallback
 * chain. Message formatting feeds the same ASCII digits to plural rules before localising them.
 */
#include "weft/i18n/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/decimal.h"
#include "weft/i18n/cldr_data.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {
namespace {

const cldr::NumberSymbols& symbolsFor(std::string_view locale) {
  auto find = [](std::string_view key) -> const cldr::NumberSymbols* {
    auto table = cldr::kNumberSymbols;
    // lower_bound requires kNumberSymbols sorted by locale; an exact match is still checked
    // afterwards.
    auto it = std::lower_bound(
        table.begin(), table.end(), key,
        [](const cldr::NumberSymbols& e, std::string_view k) { return e.locale < k; });
    return it != table.end() && it->locale == key ? &*it : nullptr;
  };
  // The first tag in the chain that has an entry wins.
  for (const std::string& tag : internal::Chain(locale)) {
    if (const auto* s = find(tag)) return *s;
  }
  return *find("");
}

std::string trimFraction(std::string s, int min_fraction) {
  size_t dot = s.find('.');
  if (dot == std::string::npos) return s;
  // Zeros are trimmed only beyond min_fraction digits: "1.500" becomes "1.50" with min 2 and "1.5"
  // with min 0.
  size_t keep = dot + 1 + static_cast<size_t>(std::max(min_fraction, 0));
  while (s.size() > keep && s.back() == '0') s.pop_back();
  // s still contains the dot here, so back() is valid; "3." becomes "3".
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

namespace internal {

std::string DecimalDigits(double value, const NumberOptions& opts) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  // Scales before rounding, so 0.25 with max_fraction 0 gives "25".
  if (opts.percent) value *= 100;
  // Clamped so FixedDecimal always gets 0 to 20 fraction digits.
  int max_fraction = std::clamp(opts.max_fraction, 0, 20);
  std::string s = trimFraction(base::FixedDecimal(value, max_fraction), opts.min_fraction);
  // For example, -0.0001 with 3 digits is "-0.000", trimmed to "-0", and the sign is then dropped
  // to give "0".
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0"
  return s;
}

std::string DecimalDigits(int64_t value, const NumberOptions& opts) {
  if (opts.percent) {
    // Beyond this the product overflows; the double path is exact enough there.
    if (value > INT64_MAX / 100 || value < INT64_MIN / 100) {
      // The copy keeps percent set, so the double overload does the ×100 itself. INT64_MAX then
      // ends in ...800, not the exact ...700.
      NumberOptions o = opts;
      return DecimalDigits(static_cast<double>(value), o);
    }
    value *= 100;
  }
  std::string s = std::to_string(value);
  // max_fraction has no effect on integers; min_fraction pads zeros, so 3 with min 2 gives "3.00".
  if (opts.min_fraction > 0) s += "." + std::string(static_cast<size_t>(opts.min_fraction), '0');
  return s;
}

std::string Localize(std::string_view locale, std::string_view digits, const NumberOptions& opts) {
  const cldr::NumberSymbols& sym = symbolsFor(locale);
  std::string out;
  // The percent prefix is placed before the minus sign.
  if (opts.percent) out += sym.percent_prefix;
  std::string_view s = digits;
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t dot = s.find('.');
  std::string_view ip = s.substr(0, dot);
  // Only an all-digit integer part is grouped; "NaN" and "∞" fail this test.
  bool numeric =
      !ip.empty() && std::all_of(ip.begin(), ip.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) {
    out += s;  // NaN and infinity pass through
  } else {
    size_t n = ip.size();
    // With primary 3, grouping needs at least 3 + min_grouping digits. A min_grouping of 2 leaves
    // 1234 plain but groups 12345.
    bool group = opts.grouping && sym.primary > 0 &&
                 n >= static_cast<size_t>(sym.primary + sym.min_grouping);
    if (!group) {
      out += ip;
    } else {
      // Group sizes from the right: primary first, then secondary.
      std::vector<size_t> cuts;
      // Example with primary 3 and secondary 2 on 12345678: cuts fall at 5, 3 and 1, giving
      // "1,23,45,678".
      size_t pos = n;
      size_t size = static_cast<size_t>(sym.primary);
      while (pos > size) {
        pos -= size;
        cuts.push_back(pos);
        size = static_cast<size_t>(sym.secondary > 0 ? sym.secondary : sym.primary);
      }
      std::reverse(cuts.begin(), cuts.end());
      size_t prev = 0;
      for (size_t cut : cuts) {
        out += ip.substr(prev, cut - prev);
        out += sym.group;
        prev = cut;
      }
      out += ip.substr(prev);
    }
    if (dot != std::string_view::npos) {
      out += sym.decimal;
      out += s.substr(dot + 1);
    }
  }
  if (opts.percent) out += sym.percent_suffix;
  return out;
}

}  // namespace internal

std::string FormatNumber(std::string_view locale, double value, const NumberOptions& opts) {
  return internal::Localize(locale, internal::DecimalDigits(value, opts), opts);
}

std::string FormatNumber(std::string_view locale, int64_t value, const NumberOptions& opts) {
  return internal::Localize(locale, internal::DecimalDigits(value, opts), opts);
}

}  // namespace weft::i18n
