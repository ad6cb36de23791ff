// ICU MessageFormat: the parsed form of a message and its parser.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "weft/i18n/number_format.h"
#include "weft/i18n/value.h"

namespace weft::i18n {

enum class ArgType { kNone, kNumber, kDate, kTime, kPlural, kSelectOrdinal, kSelect };

struct Node;
using Nodes = std::vector<Node>;

// One branch of a plural, selectordinal or select argument: its key is "=n",
// a plural category or a select value.
struct Branch {
  std::string key;
  Nodes message;
};

struct Node {
  enum class Kind { kText, kArgument, kPound };
  Kind kind = Kind::kText;
  std::string text;  // literal text, or the argument's name
  ArgType type = ArgType::kNone;
  std::string style;     // date/time style as written
  NumberOptions number;  // number style or skeleton
  double offset = 0;     // plural offset
  std::vector<Branch> branches;
};

struct Message {
  Nodes nodes;
};

struct SyntaxError {
  size_t offset = 0;  // byte offset in the message text
  std::string reason;
  // "i18n: syntax error at offset N: reason"
  std::string Text() const;
};

std::expected<Message, SyntaxError> ParseMessage(std::string_view text);

namespace internal {
// The parser behind ParseMessage, free of std::expected for toolchains that
// cannot instantiate it (the clang of the fuzz build): fills `out` or `err`.
bool ParseMessageTo(std::string_view text, Message& out, SyntaxError& err);
}  // namespace internal

// Formats a parsed message for a locale. Missing arguments print as "{name}".
std::string FormatMessage(const Message& m, std::string_view locale, const Args& args);

}  // namespace weft::i18n
