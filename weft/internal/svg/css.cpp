/*
 * Turns style sheet text into rules and matches selectors against an XmlDoc. ParseStyleSheet
 * removes comments and hands the text to parseRules. parseRules walks plain rules and nested
 * @media blocks, reads each comma-separated selector with parseSelector and each body with
 * ParseDeclarations, and tags every rule with the colour-scheme passes its media conditions allow.
 * Matches later tests the rightmost compound first and walks parents for the remaining parts, with
 * matchCompound checking type, id and classes.
 */
#include "weft/internal/svg/css.h"

#include <cctype>
#include <cstdint>
#include <unordered_set>

#include "weft/internal/svg/values.h"

namespace weft::svg {
namespace {

// Limit on nested @media depth; an @media block found deeper than this is skipped with its
// contents, so deep nesting cannot exhaust the stack.
constexpr int kMaxNesting = 32;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Replaces each comment with one space so tokens on either side stay apart; an unterminated
// comment drops everything after its opening.
std::string stripComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, 2) == "/*") {
      size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      out += ' ';
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Index just past the block that starts with `{` at `open` (or the end).
size_t blockEnd(std::string_view s, size_t open) {
  // Depth counts braces from `open`, so nested blocks are included; braces inside quoted strings
  // are skipped, and an unterminated string or block runs to the end of the text.
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) return s.size();
      i = end;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return s.size();
}

// Bytes 0x80 and above count as name characters so UTF-8 names stay whole.
bool isIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Accepts compounds of an optional type or '*' followed by any .class, #id or pseudo-class, joined
// by whitespace or '>'; sibling combinators, attribute selectors and commas make the whole
// selector invalid, and false means it cannot be used.
bool parseSelector(std::string_view text, Selector* out) {
  text = Trim(text);
  if (text.empty()) return false;
  size_t i = 0;
  int ids = 0, classes = 0, types = 0;
  // A '>' waiting for the compound it introduces; a leading '>', two in a row or a trailing one
  // fails.
  char pending = 0;
  while (i < text.size()) {
    bool space = false;
    while (i < text.size() && isSpace(text[i])) ++i, space = true;
    if (i >= text.size()) break;
    if (text[i] == '>') {
      if (pending == '>' || out->parts.empty()) return false;
      pending = '>';
      ++i;
      continue;
    }
    if (text[i] == '+' || text[i] == '~' || text[i] == '[' || text[i] == ',') return false;
    // Each part after the first needs a combinator: '>' if one is pending, otherwise the
    // whitespace just skipped counts as a descendant combinator.
    if (!out->parts.empty()) {
      if (pending == 0 && !space) return false;
      out->combinators.push_back(pending == '>' ? '>' : ' ');
    }
    pending = 0;
    Compound c;
    bool any = false;
    if (text[i] == '*') {
      ++i, any = true;
    } else if (isIdentChar(text[i])) {
      size_t b = i;
      while (i < text.size() && isIdentChar(text[i])) ++i;
      c.type = std::string(text.substr(b, i - b));
      ++types, any = true;
    }
    // The compound ends at whitespace or '>'; any character other than '.', '#' or ':' rejects the
    // selector.
    while (i < text.size() && !isSpace(text[i]) && text[i] != '>') {
      char k = text[i];
      if (k == '.' || k == '#') {
        size_t b = ++i;
        while (i < text.size() && isIdentChar(text[i])) ++i;
        if (i == b) return false;
        std::string name(text.substr(b, i - b));
        if (k == '.')
          c.classes.push_back(std::move(name)), ++classes;
        else
          c.id = std::move(name), ++ids;
        any = true;
      } else if (k == ':') {
        ++i;
        if (i < text.size() && text[i] == ':') ++i;
        size_t b = i;
        while (i < text.size() && isIdentChar(text[i])) ++i;
        if (i == b) return false;
        if (i < text.size() && text[i] == '(') {
          size_t end = text.find(')', i);
          if (end == std::string_view::npos) return false;
          i = end + 1;
        }
        // Pseudo-classes describe states a still picture never has.
        c.never = true;
        ++classes, any = true;
      } else {
        return false;
      }
    }
    if (!any) return false;
    out->parts.push_back(std::move(c));
  }
  if (pending != 0 || out->parts.empty()) return false;
  // For example "svg > g.a#b" has one id, one class and two types, giving 10102; each pseudo-class
  // counts as a class.
  out->specificity = ids * 10000 + classes * 100 + types;
  return true;
}

// Media condition for one colour-scheme pass.
bool mediaHolds(std::string_view prelude, bool dark) {
  // Only the prefers-color-scheme feature is understood; any other feature or media word such as
  // print makes its query false, and 'not' inverts the whole query. So "not print" holds in both
  // passes, and "screen and (prefers-color-scheme: dark)" holds only when `dark`.
  std::string q = lower(prelude);
  // A comma-separated list holds when any query holds.
  size_t start = 0;
  for (;;) {
    size_t comma = q.find(',', start);
    std::string_view one = Trim(std::string_view(q).substr(start, comma - start));
    bool negate = false, ok = true;
    size_t i = 0;
    bool any = false;
    while (i < one.size()) {
      while (i < one.size() && isSpace(one[i])) ++i;
      if (i >= one.size()) break;
      if (one[i] == '(') {
        size_t end = one.find(')', i);
        if (end == std::string_view::npos) {
          ok = false;
          break;
        }
        std::string feature;
        for (char c : one.substr(i + 1, end - i - 1))
          if (!isSpace(c)) feature += c;
        if (feature == "prefers-color-scheme:dark")
          ok = ok && dark;
        else if (feature == "prefers-color-scheme:light")
          ok = ok && !dark;
        else
          ok = false;
        i = end + 1;
        any = true;
        continue;
      }
      size_t b = i;
      while (i < one.size() && !isSpace(one[i]) && one[i] != '(') ++i;
      std::string_view word = one.substr(b, i - b);
      if (word == "not")
        negate = true;
      else if (word == "only" || word == "and" || word == "all" || word == "screen")
        any = true;
      else
        ok = false, any = true;
    }
    // A query with no feature or media word holds only when it is empty; a lone 'not' keeps ok
    // true and is then inverted to false.
    if (!any) ok = one.empty() ? true : ok;
    if (negate) ok = !ok;
    if (ok) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

// `light` and `dark` say whether the enclosing media conditions hold in each pass; both start true
// at the top level, each @media block narrows them, and every rule found records them.
void parseRules(std::string_view s, StyleSheet* sheet, bool light, bool dark, int depth) {
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (isSpace(s[i]) || s[i] == ';')) ++i;
    if (i >= s.size()) break;
    // The HTML comment tokens are skipped on their own, so the rules between them still parse.
    if (s.substr(i, 4) == "<!--" || s.substr(i, 3) == "-->") {
      i += s[i] == '<' ? 4 : 3;
      continue;
    }
    // The first '{' or ';' decides whether the statement has a block or ends without one.
    size_t brace = s.find_first_of("{;", i);
    if (s[i] == '@') {
      size_t b = i + 1;
      size_t k = b;
      while (k < s.size() && isIdentChar(s[k])) ++k;
      std::string keyword = lower(s.substr(b, k - b));
      if (brace == std::string_view::npos) break;
      if (s[brace] == ';') {  // @import, @charset, @layer a, b;
        i = brace + 1;
        continue;
      }
      // Only @media is entered; any other block at-rule, and @media past the nesting limit, is
      // skipped whole.
      size_t end = blockEnd(s, brace);
      if (keyword == "media" && depth < kMaxNesting) {
        std::string_view prelude = s.substr(k, brace - k);
        // Each pass is evaluated only if it already holds; when the two answers differ the sheet
        // is marked scheme dependent.
        bool l = light && mediaHolds(prelude, false), d = dark && mediaHolds(prelude, true);
        if (l != d) sheet->scheme_dependent = true;
        if (l || d) {
          size_t inner_end = end > brace + 1 ? end - 1 : end;
          parseRules(s.substr(brace + 1, inner_end - brace - 1), sheet, l, d, depth + 1);
        }
      }
      i = end;
      continue;
    }
    if (brace == std::string_view::npos) break;
    if (s[brace] == ';') {  // stray declaration outside a rule
      i = brace + 1;
      continue;
    }
    size_t end = blockEnd(s, brace);
    std::string_view prelude = s.substr(i, brace - i);
    // The body excludes the closing brace only when the block was terminated.
    size_t body_end = (end > brace + 1 && s[end - 1] == '}') ? end - 1 : end;
    Rule rule;
    rule.light = light, rule.dark = dark;
    bool valid = true;
    size_t sb = 0;
    // One invalid selector in the list drops the whole rule.
    while (valid) {
      size_t comma = prelude.find(',', sb);
      Selector sel;
      if (!parseSelector(prelude.substr(sb, comma - sb), &sel))
        valid = false;
      else
        rule.selectors.push_back(std::move(sel));
      if (comma == std::string_view::npos) break;
      sb = comma + 1;
    }
    if (valid) {
      rule.decls = ParseDeclarations(s.substr(brace + 1, body_end - brace - 1));
      sheet->rules.push_back(std::move(rule));
    }
    i = end;
  }
}

// Type names compare case-sensitively; every wanted class must be one of the whitespace-separated
// words of the class attribute, and a missing id or class attribute fails a compound that needs
// it.
bool matchCompound(const Compound& c, const XmlNode& n) {
  if (c.never) return false;
  if (!c.type.empty() && c.type != n.name) return false;
  if (!c.id.empty()) {
    const std::string* id = n.Attr("id");
    if (!id || *id != c.id) return false;
  }
  if (!c.classes.empty()) {
    const std::string* cls = n.Attr("class");
    if (!cls) return false;
    for (const std::string& want : c.classes) {
      bool found = false;
      std::string_view all = *cls;
      size_t i = 0;
      while (i < all.size() && !found) {
        while (i < all.size() && isSpace(all[i])) ++i;
        size_t b = i;
        while (i < all.size() && !isSpace(all[i])) ++i;
        found = all.substr(b, i - b) == want;
      }
      if (!found) return false;
    }
  }
  return true;
}

// Right-to-left matching. Descendant combinators may try many ancestors;
// failures are remembered per (part, element) so that long selectors on deep
// trees stay linear instead of exploring every combination.
class Matcher {
 public:
  // Holds references only, so the selector and document must outlive the Matcher.
  Matcher(const Selector& sel, const XmlDoc& doc) : sel_(sel), doc_(doc) {}

  // `part` indexes sel_.parts from the left; matching starts at the last part on the element
  // itself and moves left through its ancestors.
  bool Match(int part, int node) {
    return matchCompound(sel_.parts[part], doc_.nodes[node]) && (part == 0 || rest(part, node));
  }

 private:
  // Whether parts [0, part) match around `node`, given that `part` matches it.
  bool rest(int part, int node) {
    uint64_t key = (static_cast<uint64_t>(part) << 32) | static_cast<uint32_t>(node);
    if (failed_.contains(key)) return false;
    char comb = sel_.combinators[part - 1];
    // Parents at index 0 or below are never tried, so every walk stops there.
    int p = doc_.nodes[node].parent;
    bool ok = false;
    if (comb == '>') {
      ok = p > 0 && Match(part - 1, p);
    } else {
      for (; p > 0 && !ok; p = doc_.nodes[p].parent) ok = Match(part - 1, p);
    }
    // Only failures are stored, because a success ends the whole match; a later attempt at the
    // same part and element then returns false without walking its ancestors again.
    if (!ok) failed_.insert(key);
    return ok;
  }

  const Selector& sel_;
  const XmlDoc& doc_;
  std::unordered_set<uint64_t> failed_;
};

}  // namespace

void ParseStyleSheet(std::string_view css, StyleSheet* sheet) {
  std::string clean = stripComments(css);
  parseRules(clean, sheet, true, true, 0);
}

// Splits on ';' outside quotes and parentheses, so url(a;b) stays whole; entries without a colon
// or with an empty name are skipped, and repeated names are all kept in order.
std::vector<Declaration> ParseDeclarations(std::string_view block) {
  std::vector<Declaration> out;
  std::string clean;
  // Copies only when the block holds a comment; otherwise the view is parsed in place.
  if (block.find("/*") != std::string_view::npos) {
    clean = stripComments(block);
    block = clean;
  }
  size_t i = 0;
  while (i < block.size()) {
    // Find the end of this declaration, skipping strings and parentheses.
    size_t j = i;
    int parens = 0;
    while (j < block.size()) {
      char c = block[j];
      if (c == '"' || c == '\'') {
        size_t e = block.find(c, j + 1);
        j = e == std::string_view::npos ? block.size() : e + 1;
        continue;
      }
      // A ')' with no open '(' leaves the count at zero, so a stray one cannot hide later
      // semicolons.
      if (c == '(')
        ++parens;
      else if (c == ')' && parens > 0)
        --parens;
      else if (c == ';' && parens == 0)
        break;
      ++j;
    }
    std::string_view decl = block.substr(i, j - i);
    // At the end of the block this passes the size and ends the loop.
    i = j + 1;
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = Trim(decl.substr(0, colon));
    std::string_view value = Trim(decl.substr(colon + 1));
    if (name.empty()) continue;
    Declaration d;
    // Custom property names keep their case; all other names are lower-cased.
    d.name = name.starts_with("--") ? std::string(name) : lower(name);
    // Only the last '!' is checked, with any case and surrounding whitespace: "red ! IMPORTANT"
    // gives value "red" with important set.
    size_t bang = value.rfind('!');
    if (bang != std::string_view::npos &&
        EqualsIgnoreCase(Trim(value.substr(bang + 1)), "important")) {
      d.important = true;
      value = Trim(value.substr(0, bang));
    }
    d.value = std::string(value);
    out.push_back(std::move(d));
  }
  return out;
}

// A fresh Matcher per call, so remembered failures never carry over between calls.
bool Matches(const Selector& sel, const XmlDoc& doc, int node) {
  if (sel.parts.empty()) return false;
  return Matcher(sel, doc).Match(static_cast<int>(sel.parts.size()) - 1, node);
}

}  // namespace weft::svg
