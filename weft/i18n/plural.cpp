/*
 * Chooses a plural or ordinal category for a number. Rule texts from the generated cldr tables are
 * parsed once, on first use, into rule sets made of "or" groups of "and" relations. A locale is
 * mapped to a rule-set index through its fallback chain, then its bare language, then "und". The
 * number arrives as a decimal string whose operands OperandsOf extracts, so shown fraction digits
 * can change the result. The first rule whose condition holds gives the category, and "other" is
 * returned when none holds or no rule set is found.
 */
#include "weft/i18n/plural.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "weft/i18n/cldr_data.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {
namespace {

// One relation of a rule: operand [% mod] (= | !=) ranges.
struct Relation {
  char operand = 'n';
  // 0 means no modulo.
  uint64_t mod = 0;
  bool negate = false;
  // Inclusive [lo, hi] pairs; a single value is stored with lo equal to hi.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
};

// A condition is an "or" of "and" groups of relations.
using Condition = std::vector<std::vector<Relation>>;

struct Rule {
  std::string_view category;
  Condition condition;
};

using RuleSet = std::vector<Rule>;

// Splits on spaces only; runs of spaces produce no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Stops at the first non-digit, and gives 0 when there is no leading digit, so "" and "x" both
// give 0.
uint64_t toInt(std::string_view s) {
  uint64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The rule texts come from CLDR through the generator, so they are trusted to
// follow the rule syntax; a relation the parser does not understand stays false.
Condition parseCondition(std::string_view text) {
  // Starts with one empty "and" group; each "or" opens another, and relations are appended to the
  // last group.
  Condition cond(1);
  std::vector<std::string_view> w = words(text);
  size_t i = 0;
  while (i < w.size()) {
    if (w[i] == "or") {
      cond.emplace_back();
      ++i;
      continue;
    }
    if (w[i] == "and") {
      ++i;
      continue;
    }
    Relation r;
    r.operand = w[i][0];
    ++i;
    // The "% m" part is optional: "i % 10 = 1" sets mod to 10.
    if (i + 1 < w.size() && w[i] == "%") {
      r.mod = toInt(w[i + 1]);
      i += 2;
    }
    // A relation without an operator and value list is dropped, and parsing stops there.
    if (i + 1 >= w.size()) break;
    r.negate = w[i] == "!=";
    std::string_view list = w[i + 1];
    i += 2;
    // A comma-separated list of values and "lo..hi" ranges: "2..4,22..24" yields (2,4) and
    // (22,24).
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      size_t dots = item.find("..");
      if (dots == std::string_view::npos) {
        r.ranges.emplace_back(toInt(item), toInt(item));
      } else {
        r.ranges.emplace_back(toInt(item.substr(0, dots)), toInt(item.substr(dots + 2)));
      }
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    cond.back().push_back(std::move(r));
  }
  return cond;
}

RuleSet parseRuleSet(std::string_view text) {
  RuleSet set;
  while (!text.empty()) {
    size_t semi = text.find(';');
    std::string_view rule = text.substr(0, semi);
    size_t colon = rule.find(':');
    // Rules are ';'-separated, each being category ':' condition. Their order is kept, and
    // PluralCategoryOf relies on it since the first match wins.
    set.push_back(Rule{rule.substr(0, colon), parseCondition(rule.substr(colon + 1))});
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
  }
  return set;
}

bool holds(const Relation& r, const internal::PluralOperands& ops) {
  uint64_t value = 0;
  bool fraction = false;  // n with a fraction equals no integer
  switch (r.operand) {
    case 'n':
      value = ops.i;
      // A nonzero fraction makes every "n" equality false and every "!=" true. With "n = 1", 1.5
      // fails although i is 1.
      fraction = ops.f != 0;
      break;
    case 'i':
      value = ops.i;
      break;
    case 'v':
      value = static_cast<uint64_t>(ops.v);
      break;
    case 'w':
      value = static_cast<uint64_t>(ops.w);
      break;
    case 'f':
      value = ops.f;
      break;
    case 't':
      value = ops.t;
      break;
    default:  // e and c: compact exponents, always 0 for the numbers formatted here
      value = 0;
  }
  // The modulo applies to the integer operand, so for n the fraction is ignored here but still
  // blocks any match.
  if (r.mod) value %= r.mod;
  bool in = false;
  if (!fraction) {
    for (const auto& [lo, hi] : r.ranges) {
      if (value >= lo && value <= hi) {
        in = true;
        break;
      }
    }
  }
  return in != r.negate;
}

bool holds(const Condition& c, const internal::PluralOperands& ops) {
  for (const auto& group : c) {
    // An empty group comes from a condition with no relations and never holds, so such a rule
    // never matches.
    if (group.empty()) continue;
    bool all = std::all_of(group.begin(), group.end(),
                           [&ops](const Relation& r) { return holds(r, ops); });
    if (all) return true;
  }
  return false;
}

struct RuleTables {
  std::vector<RuleSet> cardinal, ordinal;
  // Indices in the locale tables are positions in kCardinalRuleSets and kOrdinalRuleSets, and the
  // vectors keep that same order.
  RuleTables() {
    for (auto s : cldr::kCardinalRuleSets) cardinal.push_back(parseRuleSet(s));
    for (auto s : cldr::kOrdinalRuleSets) ordinal.push_back(parseRuleSet(s));
  }
};

const RuleTables& ruleTables() {
  // A function-local static, so the rules are parsed once on first use; the language makes that
  // initialisation thread-safe.
  static const RuleTables tables;
  return tables;
}

int ruleSetIndex(std::span<const cldr::RuleSetIndex> table, std::string_view locale) {
  auto find = [&table](std::string_view key) -> int {
    // Requires the table sorted by locale.
    auto it = std::lower_bound(
        table.begin(), table.end(), key,
        [](const cldr::RuleSetIndex& e, std::string_view k) { return e.locale < k; });
    return it != table.end() && it->locale == key ? it->index : -1;
  };
  std::vector<std::string> chain = internal::Chain(locale);
  for (const std::string& tag : chain) {
    if (int i = find(tag); i >= 0) return i;
  }
  // Rules are per language; a chain may skip it (zh-Hant's parent is the root).
  if (!chain.empty()) {
    if (auto t = internal::ParseTag(chain[0])) {
      if (int i = find(t->language); i >= 0) return i;
    }
  }
  // Gives -1 if even "und" is missing, and the caller then answers "other".
  return find("und");
}

std::string decimalText(double number) {
  // NaN and infinities are classified as 0.
  if (!std::isfinite(number)) return "0";
  std::string s = base::ShortestDecimal(number);
  // Shortest round-trip text may use an exponent for very small or large values.
  if (s.find('e') != std::string::npos) s = base::ShortestFixedDecimal(number);
  return s;
}

}  // namespace

namespace internal {

PluralOperands OperandsOf(std::string_view s) {
  PluralOperands ops;
  // The sign does not affect the category.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view ip = s.substr(0, dot);
  std::string_view fp = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // Anything other than digits around at most one dot, such as "NaN" or "1e5", returns default
  // operands.
  if (!std::all_of(ip.begin(), ip.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !std::all_of(fp.begin(), fp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ops;
  }
  // Integer parts beyond 18 digits keep their low digits (what the modulo rules
  // read) and stay at least 10^17, so no rule comparing with small values holds.
  if (ip.size() > 18) {
    // For example, 12345678901234567890 becomes 45678901234567890 + 10^17 = 145678901234567890.
    ops.i = toInt(ip.substr(ip.size() - 17)) + 100000000000000000ULL;
  } else {
    ops.i = toInt(ip);
  }
  // Example "1.50": v = 2, w = 1, f = 50 and t = 5, while "3" has all four at zero.
  ops.v = static_cast<int>(fp.size());
  std::string_view trimmed = fp.substr(0, fp.find_last_not_of('0') + 1);
  if (fp.find_last_not_of('0') == std::string_view::npos) trimmed = {};
  ops.w = static_cast<int>(trimmed.size());
  // Only the first 18 fraction digits are read into f and t.
  ops.f = toInt(fp.substr(0, std::min<size_t>(fp.size(), 18)));
  ops.t = toInt(trimmed.substr(0, std::min<size_t>(trimmed.size(), 18)));
  double n = 0;
  std::string text(s);
  std::from_chars(text.data(), text.data() + text.size(), n);
  // n holds the magnitude as a double, but holds() reads i and f instead.
  ops.n = n;
  return ops;
}

std::string_view PluralCategoryOf(std::string_view locale, const PluralOperands& ops,
                                  bool ordinal) {
  const RuleTables& tables = ruleTables();
  int index = ruleSetIndex(ordinal ? cldr::kOrdinalLocales : cldr::kCardinalLocales, locale);
  if (index < 0) return "other";
  const RuleSet& set = (ordinal ? tables.ordinal : tables.cardinal)[static_cast<size_t>(index)];
  for (const Rule& r : set) {
    if (holds(r.condition, ops)) return r.category;
  }
  return "other";
}

}  // namespace internal

std::string_view PluralCategory(std::string_view locale, double number) {
  // Unlike message formatting, which classifies the digits shown, this classifies the shortest
  // decimal text of the number.
  return internal::PluralCategoryOf(locale, internal::OperandsOf(decimalText(number)), false);
}

std::string_view OrdinalCategory(std::string_view locale, double number) {
  return internal::PluralCategoryOf(locale, internal::OperandsOf(decimalText(number)), true);
}

}  // namespace weft::i18n
