// Formatting a parsed message: arguments, numbers, plural and select branches,
// and the pseudo-locale transformations.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "weft/i18n/message.h"
#include "weft/i18n/plural.h"
#include "weft/i18n/pseudo.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {
namespace {

// Passed unchanged through the whole recursion. args refers to the caller's arguments, and locale
// is the tag as given, not normalised, so number symbols and plural rules use it directly.
struct Context {
  std::string_view locale;
  const Args& args;
  bool accents;  // en-XA: literal text gets accented look-alikes
};

// Scans the arguments in order, so if a name appears twice the first pair wins. A null result
// means the message names an argument the caller did not pass.
const Value* findArg(const Args& args, std::string_view name) {
  for (const auto& [k, v] : args) {
    if (k == name) return &v;
  }
  return nullptr;
}

// A number as the value of a plural argument: strings holding a number count too.
std::optional<Value> numberOf(const Value& v) {
  // A string counts only if a single parse consumes all of it. The integer parse runs first, so
  // "12" keeps integer precision and "1.5" falls through to the double parse; "", "12abc" and "
  // 12" give nullopt.
  if (v.IsNumber()) return v;
  const std::string& s = v.String();
  int64_t i = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ec == std::errc() && p == s.data() + s.size()) return Value(static_cast<long long>(i));
  double d = 0;
  auto [p2, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec2 == std::errc() && p2 == s.data() + s.size()) return Value(d);
  return std::nullopt;
}

// Picks the overload by the value's kind, so integers beyond 2^53 are never routed through double.
std::string digitsOf(const Value& v, const NumberOptions& opts) {
  return v.kind() == Value::Kind::kInt ? internal::DecimalDigits(v.Int(), opts)
                                       : internal::DecimalDigits(v.Double(), opts);
}

std::string formatNumber(const Context& ctx, const Value& v, const NumberOptions& opts) {
  return internal::Localize(ctx.locale, digitsOf(v, opts), opts);
}

// Dates and times are seconds since 1970 in UTC, shown in ISO 8601 form; the
// setup shows none, and locale-specific patterns are not carried.
std::string formatDateTime(const Value& v, bool date) {
  double secs = v.Double();
  // About ±30 million years; beyond that the value is not a date.
  if (!std::isfinite(secs) || std::fabs(secs) > 1e15) return "";
  // Uses floor rather than truncation, so -0.5 seconds counts as the second before the epoch.
  int64_t t = static_cast<int64_t>(std::floor(secs));
  // Floor division for negative times: t = -1 gives days = -((1 + 86399) / 86400) = -1 and rem =
  // 86399, shown as 23:59. This keeps rem within [0, 86399].
  int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  int64_t rem = t - days * 86400;
  char buf[64];
  // Shows hours and minutes only and drops seconds, so 3661 gives "01:01".
  if (!date) {
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(rem / 3600),
                  static_cast<int>(rem % 3600 / 60));
    return buf;
  }
  // Civil date from a day count (Howard Hinnant's algorithm).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // The computed year starts in March (mp 0 is March), so January and February belong to the
  // following civil year.
  if (m <= 2) ++y;
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(y), static_cast<int>(m),
                static_cast<int>(d));
  return buf;
}

// Declared ahead because formatArgument recurses into branch messages through it.
void formatNodes(const Nodes& nodes, const Context& ctx, const Value* pound, std::string& out);

// An exact "=n" branch compares with the value itself; categories are chosen
// for the number shown, the value less the offset.
const Branch* pickPlural(const Node& n, const Context& ctx, const Value& value,
                         const Value& shown) {
  for (const Branch& b : n.branches) {
    // The parser never stores an empty key, so key[0] is in bounds. Only "=n" keys are tried in
    // this first pass, before any category.
    if (b.key[0] != '=') continue;
    double exact = 0;
    std::from_chars(b.key.data() + 1, b.key.data() + b.key.size(), exact);
    // With offset:1 and n = 1, "=1" matches the raw value even though # will show 0.
    if (exact == value.Double()) return &b;
  }
  // Default options let the category see the digits a bare # would show. So 1.5 keeps one visible
  // fraction digit and English picks "other", while 2 with offset 1 is shown as 1 and picks "one".
  std::string_view category =
      internal::PluralCategoryOf(ctx.locale, internal::OperandsOf(digitsOf(shown, NumberOptions{})),
                                 n.type == ArgType::kSelectOrdinal);
  const Branch* other = nullptr;
  for (const Branch& b : n.branches) {
    if (b.key == category) return &b;
    if (b.key == "other") other = &b;
  }
  // Null when neither the category nor "other" is present; the caller then writes nothing for the
  // argument.
  return other;
}

void formatArgument(const Node& n, const Context& ctx, std::string& out) {
  const Value* v = findArg(ctx.args, n.text);
  // A missing argument is echoed back as "{name}" instead of failing.
  if (!v) {
    out += '{';
    out += n.text;
    out += '}';
    return;
  }
  switch (n.type) {
    case ArgType::kNone:
    case ArgType::kNumber: {
      auto num = numberOf(*v);
      // A bare {x} localises only real numbers, so a numeric string such as "1234" is printed as
      // given. By contrast, {x, number} parses and groups it.
      if (!num || (n.type == ArgType::kNone && !v->IsNumber())) {
        out += v->String();
      } else {
        out += formatNumber(ctx, *num, n.number);
      }
      return;
    }
    case ArgType::kDate:
    case ArgType::kTime:
      if (!v->IsNumber()) {
        out += v->String();
      } else {
        out += formatDateTime(*v, n.type == ArgType::kDate);
      }
      return;
    case ArgType::kPlural:
    case ArgType::kSelectOrdinal: {
      auto num = numberOf(*v);
      const Branch* b = nullptr;
      // Starts as the value's text, so a non-numeric value still prints in place of #.
      Value shown = v->String();
      if (num) {
        // Integers stay integers when the offset is whole.
        bool whole = n.offset == std::floor(n.offset) && std::fabs(n.offset) < 1e15;
        int64_t off = whole ? static_cast<int64_t>(n.offset) : 0;
        int64_t x = num->kind() == Value::Kind::kInt ? num->Int() : 0;
        // True when x - off cannot overflow int64; for a negative offset that needs x <= INT64_MAX
        // + off.
        bool fits = (off >= 0 && x >= INT64_MIN + off) || (off < 0 && x <= INT64_MAX + off);
        if (num->kind() == Value::Kind::kInt && whole && fits) {
          shown = Value(static_cast<long long>(x - off));
        } else {
          // Fallback for fractional or huge offsets, double values and overflow. For example,
          // INT64_MAX with offset -1 becomes 9223372036854775808 in double.
          shown = Value(num->Double() - n.offset);
        }
        b = pickPlural(n, ctx, *num, shown);
      } else {
        // A non-numeric value matches no category, so only an "other" branch can apply.
        for (const Branch& br : n.branches) {
          if (br.key == "other") b = &br;
        }
      }
      if (b) formatNodes(b->message, ctx, &shown, out);
      return;
    }
    case ArgType::kSelect: {
      // Numbers are keyed by their plain digits, so the value 3 selects a branch keyed "3".
      std::string key = v->IsNumber() ? digitsOf(*v, NumberOptions{}) : v->String();
      const Branch* pick = nullptr;
      for (const Branch& b : n.branches) {
        if (b.key == key) {
          pick = &b;
          break;
        }
        // "other" is only remembered and the loop goes on, so an exact key listed after "other"
        // still wins.
        if (b.key == "other") pick = &b;
      }
      // No # value is passed into select branches.
      if (pick) formatNodes(pick->message, ctx, nullptr, out);
      return;
    }
  }
}

void formatNodes(const Nodes& nodes, const Context& ctx, const Value* pound, std::string& out) {
  for (const Node& n : nodes) {
    switch (n.kind) {
      case Node::Kind::kText:
        // Only literal text is accented; argument values and numbers are inserted unchanged.
        out += ctx.accents ? internal::Accented(n.text) : n.text;
        break;
      case Node::Kind::kPound:
        if (pound) {
          if (auto num = numberOf(*pound)) {
            // # uses default options and the context locale, so 1234 shows as "1,234" in en and
            // "1.234" in de.
            out += formatNumber(ctx, *num, NumberOptions{});
          } else {
            out += pound->String();
          }
        } else {
          // Without a plural value, a pound node prints as a literal '#'.
          out += '#';
        }
        break;
      case Node::Kind::kArgument:
        formatArgument(n, ctx, out);
        break;
    }
  }
}

}  // namespace

std::string FormatMessage(const Message& m, std::string_view locale, const Args& args) {
  bool pseudo = IsPseudo(locale);
  // The normalised form is used only to test for the en-XA prefix.
  std::string norm = pseudo ? Normalize(locale) : std::string();
  Context ctx{locale, args, pseudo && norm.starts_with("en-XA")};
  std::string out;
  formatNodes(m.nodes, ctx, nullptr, out);
  if (!pseudo) return out;
  // Accented output is padded and bracketed. Any other pseudo locale gets no accents and is
  // wrapped for right-to-left instead.
  return ctx.accents ? internal::PadAndBracket(out) : internal::WrapRightToLeft(out);
}

}  // namespace weft::i18n
