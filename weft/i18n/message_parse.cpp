// The MessageFormat parser: a recursive descent over the message's bytes that
// reports the first error with its byte offset.
#include <algorithm>
#include <charconv>

#include "weft/i18n/message.h"

namespace weft::i18n {
namespace {

// Nested arguments beyond this are rejected so a hostile message cannot
// exhaust the stack.
constexpr int kMaxDepth = 32;

// The only keys a plural or selectordinal branch may use besides "=n".
constexpr std::string_view kCategories[] = {"zero", "one", "two", "few", "many", "other"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Holds the input, the read cursor i_ and the error. Every parse method returns false right after
// calling fail, and every caller then returns at once, so exactly one error is recorded per failed
// run.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // Starts at depth 0 with no plural context, so a stray '}' at this level is an error and '#' is
  // plain text.
  bool Run(Message& out, SyntaxError& err) {
    if (parseMessage(out.nodes, 0, false)) return true;
    // On failure, out may already hold the nodes parsed before the error.
    err = std::move(err_);
    return false;
  }

 private:
  bool fail(size_t at, std::string reason) {
    err_ = SyntaxError{at, std::move(reason)};
    return false;
  }

  bool atEnd() const { return i_ >= s_.size(); }
  // Returns '\0' past the end, so lookahead never reads outside the view.
  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  void skipSpace() {
    while (!atEnd() && isSpace(s_[i_])) ++i_;
  }

  // Appends pending literal text to a preceding text node if there is one, so "a''b" yields a
  // single node. lit is cleared so the caller can reuse it.
  static void flush(Nodes& out, std::string& lit) {
    if (lit.empty()) return;
    if (!out.empty() && out.back().kind == Node::Kind::kText) {
      out.back().text += lit;
    } else {
      Node n;
      n.text = std::move(lit);
      out.push_back(std::move(n));
    }
    lit.clear();
  }

  // Parses literal text and arguments up to a '}' (left unread) or the end.
  bool parseMessage(Nodes& out, int depth, bool in_plural) {
    // Collects text across escapes until an argument or a pound sign forces a flush.
    std::string lit;
    while (!atEnd()) {
      char c = s_[i_];
      if (c == '\'') {
        char next = peek(1);
        // "''" is one apostrophe everywhere, inside quotes or out.
        if (next == '\'') {
          lit += '\'';
          i_ += 2;
        } else if (next == '{' || next == '}' || (in_plural && next == '#')) {
          // A quoted literal runs to the next single apostrophe (or the end).
          ++i_;
          // Braces and # up to the closing apostrophe are literal. An unterminated quote takes the
          // rest of the message, as with "'{unterminated".
          while (!atEnd()) {
            if (s_[i_] == '\'') {
              if (peek(1) == '\'') {
                lit += '\'';
                i_ += 2;
                continue;
              }
              ++i_;
              break;
            }
            lit += s_[i_++];
          }
        } else {
          // An apostrophe before any other character is literal, so "It's" needs no escaping.
          lit += '\'';
          ++i_;
        }
      } else if (c == '{') {
        flush(out, lit);
        // depth + 1 counts the argument, and its branch messages add one more, so each nesting
        // level costs two.
        if (!parseArgument(out, depth + 1)) return false;
      } else if (c == '}') {
        // At top level no argument is open. Inside a branch, the '}' is left unread for
        // parseBranches to consume.
        if (depth == 0) return fail(i_, "unmatched }");
        break;
      } else if (c == '#' && in_plural) {
        flush(out, lit);
        Node n;
        n.kind = Node::Kind::kPound;
        out.push_back(std::move(n));
        ++i_;
      } else {
        lit += c;
        ++i_;
      }
    }
    flush(out, lit);
    return true;
  }

  bool parseName(std::string& name) {
    size_t start = i_;
    while (!atEnd() && isNameChar(s_[i_])) ++i_;
    // Names use letters, digits and '_'. An empty name fails at the character that could not start
    // one.
    name.assign(s_.substr(start, i_ - start));
    if (name.empty()) return fail(start, "expected an argument name");
    if (isDigit(name[0])) {
      bool digits = std::all_of(name.begin(), name.end(), isDigit);
      // A name starting with a digit is an argument number: "{0}" is accepted, while "{01}" and
      // "{1a}" fail at offset 1.
      if (!digits || (name.size() > 1 && name[0] == '0')) {
        return fail(start, "an argument number has only digits and no leading zeros");
      }
    }
    return true;
  }

  bool expectClose(size_t open) {
    skipSpace();
    // Reaching the end reports the opening brace; any other character reports its own offset.
    if (atEnd()) return fail(open, "unclosed {");
    if (s_[i_] != '}') return fail(i_, "expected }");
    ++i_;
    return true;
  }

  bool parseArgument(Nodes& out, int depth) {
    size_t open = i_;
    // depth is 1 for a top-level argument and rises by 2 per nesting level. So depth 33, the 17th
    // nested argument, is the first one rejected.
    if (depth > kMaxDepth) return fail(open, "arguments nested too deeply");
    ++i_;
    skipSpace();
    if (atEnd()) return fail(open, "unclosed {");
    Node n;
    n.kind = Node::Kind::kArgument;
    if (!parseName(n.text)) return false;
    skipSpace();
    if (atEnd()) return fail(open, "unclosed {");
    if (s_[i_] == '}') {
      ++i_;
      out.push_back(std::move(n));
      return true;
    }
    if (s_[i_] != ',') return fail(i_, "expected , or } after the argument name");
    ++i_;
    skipSpace();
    size_t type_at = i_;
    // The type keyword is letters only and is compared case-sensitively.
    while (!atEnd() && ((s_[i_] >= 'a' && s_[i_] <= 'z') || (s_[i_] >= 'A' && s_[i_] <= 'Z'))) {
      ++i_;
    }
    std::string_view type = s_.substr(type_at, i_ - type_at);
    skipSpace();
    if (type == "number" || type == "date" || type == "time") {
      n.type = type == "number" ? ArgType::kNumber
               : type == "date" ? ArgType::kDate
                                : ArgType::kTime;
      // A style is optional for number, date and time.
      if (!atEnd() && s_[i_] == ',') {
        ++i_;
        if (!parseStyle(n)) return false;
      }
      if (!expectClose(open)) return false;
    } else if (type == "plural" || type == "selectordinal" || type == "select") {
      n.type = type == "plural"          ? ArgType::kPlural
               : type == "selectordinal" ? ArgType::kSelectOrdinal
                                         : ArgType::kSelect;
      if (atEnd()) return fail(open, "unclosed {");
      if (s_[i_] != ',') return fail(i_, "expected , after the argument type");
      ++i_;
      if (!parseBranches(n, open, depth)) return false;
    } else if (type.empty()) {
      return fail(type_at, "expected an argument type");
    } else {
      return fail(type_at, "unknown argument type " + std::string(type));
    }
    out.push_back(std::move(n));
    return true;
  }

  bool parseStyle(Node& n) {
    skipSpace();
    size_t start = i_;
    while (!atEnd() && s_[i_] != '}' && s_[i_] != '{') ++i_;
    if (!atEnd() && s_[i_] == '{') return fail(i_, "unexpected { in a style");
    std::string_view style = s_.substr(start, i_ - start);
    while (!style.empty() && isSpace(style.back())) style.remove_suffix(1);
    // The style text is stored for every type, but only number styles are interpreted, so date and
    // time accept any text.
    n.style.assign(style);
    if (n.type != ArgType::kNumber) return true;
    if (style == "integer") {
      n.number.max_fraction = 0;
    } else if (style == "percent") {
      n.number.percent = true;
      n.number.max_fraction = 0;
    } else if (style.starts_with("::")) {
      // start + 2 keeps skeleton error offsets relative to the whole message: "::group-on"
      // starting at 12 reports 14.
      return parseSkeleton(style.substr(2), start + 2, n.number);
    } else {
      return fail(start, "unknown number style " + std::string(style));
    }
    return true;
  }

  bool parseSkeleton(std::string_view sk, size_t at, NumberOptions& opts) {
    size_t pos = 0;
    while (pos < sk.size()) {
      while (pos < sk.size() && isSpace(sk[pos])) ++pos;
      size_t start = pos;
      while (pos < sk.size() && !isSpace(sk[pos])) ++pos;
      std::string_view token = sk.substr(start, pos - start);
      // Only trailing whitespace produces an empty token.
      if (token.empty()) break;
      if (token == "group-off" || token == ",_") {
        opts.grouping = false;
      } else if (token == "percent" || token == "%") {
        opts.percent = true;
        opts.max_fraction = 0;
      } else if (token == "precision-integer") {
        opts.max_fraction = 0;
        opts.min_fraction = 0;
      } else if (token[0] == '.' && token.size() <= 21 &&
                 token.find_first_not_of("0#", 1) == std::string_view::npos &&
                 token.find("#0") == std::string_view::npos) {
        // ".00" exactly two fraction digits, ".0#" one or two, ".##" up to two.
        opts.min_fraction = static_cast<int>(std::count(token.begin(), token.end(), '0'));
        // The 21-character cap allows at most 20 fraction digits. min counts the zeros and max
        // every position, so ".0##" gives 1 and 3.
        opts.max_fraction = static_cast<int>(token.size() - 1);
      } else {
        return fail(at + start, "unknown number skeleton " + std::string(token));
      }
    }
    return true;
  }

  bool parseNumber(double& v) {
    size_t start = i_;
    if (peek() == '-') ++i_;
    while (!atEnd() && (isDigit(s_[i_]) || s_[i_] == '.')) ++i_;
    auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + i_, v);
    if (ec != std::errc() || ptr != s_.data() + i_) return fail(start, "expected a number");
    return true;
  }

  bool parseBranches(Node& n, size_t open, int depth) {
    // Plural and selectordinal share the plural rules; only select differs.
    bool plural = n.type != ArgType::kSelect;
    skipSpace();
    // "offset:" must come before any branch and has no space before its colon.
    if (plural && s_.substr(i_).starts_with("offset:")) {
      i_ += 7;
      skipSpace();
      if (!parseNumber(n.offset)) return false;
    }
    while (true) {
      skipSpace();
      if (atEnd()) return fail(open, "unclosed {");
      if (s_[i_] == '}') break;
      size_t key_at = i_;
      std::string key;
      // Exact keys keep their '=' and spelling, such as "=0". The number is validated here and
      // parsed again when formatting.
      if (plural && s_[i_] == '=') {
        ++i_;
        double exact;
        if (!parseNumber(exact)) return false;
        key.assign(s_.substr(key_at, i_ - key_at));
      } else {
        // Select keys may hold any character except whitespace, braces, comma, apostrophe and '#'.
        while (!atEnd() && !isSpace(s_[i_]) && s_[i_] != '{' && s_[i_] != '}' && s_[i_] != ',' &&
               s_[i_] != '\'' && s_[i_] != '#') {
          ++i_;
        }
        key.assign(s_.substr(key_at, i_ - key_at));
        if (key.empty()) return fail(key_at, "expected a branch key");
        if (plural && std::find(std::begin(kCategories), std::end(kCategories), key) ==
                          std::end(kCategories)) {
          return fail(key_at, "unknown plural category " + key);
        }
      }
      // Compares the key as text with every earlier key of this argument.
      for (const Branch& b : n.branches) {
        if (b.key == key) return fail(key_at, "duplicate branch " + key);
      }
      skipSpace();
      if (atEnd()) return fail(open, "unclosed {");
      if (s_[i_] != '{') return fail(i_, "expected { after the branch key");
      size_t branch_open = i_;
      ++i_;
      Branch b;
      b.key = std::move(key);
      // plural decides whether '#' is a pound node inside the branch.
      if (!parseMessage(b.message, depth + 1, plural)) return false;
      // parseMessage stopped at the end rather than at a '}', so the branch never closed.
      if (atEnd()) return fail(branch_open, "unclosed {");
      ++i_;  // the branch's '}'
      n.branches.push_back(std::move(b));
    }
    // i_ is on the argument's '}' here, as in "{n, plural,}".
    if (n.branches.empty()) return fail(i_, "expected a branch");
    if (!plural && std::none_of(n.branches.begin(), n.branches.end(),
                                [](const Branch& b) { return b.key == "other"; })) {
      // Reported at the argument's closing brace, offset 17 in "{n, select, a {x}}".
      return fail(i_, "a select needs an other branch");
    }
    ++i_;  // the argument's '}'
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  SyntaxError err_;
};

}  // namespace

namespace internal {

// Uses a fresh Parser for each call, so no state is shared between messages.
bool ParseMessageTo(std::string_view text, Message& out, SyntaxError& err) {
  return Parser(text).Run(out, err);
}

}  // namespace internal

}  // namespace weft::i18n
