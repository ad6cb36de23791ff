// Tables generated from CLDR by tools/gen-cldr/gen_cldr.py (see cldr_data.cpp).
// Tags use hyphens; the root locale is the empty tag. Every table of pairs is
// sorted by key so lookups can binary-search it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace weft::i18n::cldr {

struct Pair {
  std::string_view key;
  std::string_view value;
};

// A locale (or language) and the index of its rule set.
struct RuleSetIndex {
  std::string_view locale;
  int index;
};

// One languageMatch line: desired and supported are patterns of up to three
// fields ("en", "en-*-$enUS", "*-*"); a two-way rule also applies reversed.
struct MatchRule {
  std::string_view desired;
  std::string_view supported;
  int distance;
  bool oneway;
};

struct NumberSymbols {
  std::string_view locale;
  std::string_view decimal;
  std::string_view group;
  int min_grouping;  // digits the integer part needs before grouping starts, less one
  int primary;       // size of the group nearest the decimal separator (0: no grouping)
  int secondary;     // size of the groups further left
  std::string_view percent_prefix;
  std::string_view percent_suffix;
};

extern const std::span<const Pair> kLikelySubtags;  // "und-Hant" → "zh-Hant-TW"
extern const std::span<const Pair> kParentLocales;  // "en-GB" → "en-001"
// Rule sets are "category:condition" joined by ";", without "other".
extern const std::span<const std::string_view> kCardinalRuleSets;
extern const std::span<const RuleSetIndex> kCardinalLocales;
extern const std::span<const std::string_view> kOrdinalRuleSets;
extern const std::span<const RuleSetIndex> kOrdinalLocales;
extern const std::span<const std::string_view> kParadigmLocales;
// "$enUS" → space-separated region codes, containment already expanded.
extern const std::span<const Pair> kMatchVariables;
extern const std::span<const MatchRule> kMatchRules;  // in file order; first match wins
extern const std::span<const NumberSymbols> kNumberSymbols;
extern const std::span<const std::string_view> kRightToLeftScripts;

}  // namespace weft::i18n::cldr
