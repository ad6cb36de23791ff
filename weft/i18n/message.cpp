/*
 * Wraps the internal parser in std::expected, returning the parsed Message or the SyntaxError it
 * filled, and renders that error as text.
 */
#include "weft/i18n/message.h"

namespace weft::i18n {

std::string SyntaxError::Text() const {
  return "i18n: syntax error at offset " + std::to_string(offset) + ": " + reason;
}

std::expected<Message, SyntaxError> ParseMessage(std::string_view text) {
  Message m;
  SyntaxError err;
  if (!internal::ParseMessageTo(text, m, err)) return std::unexpected(std::move(err));
  return m;
}

}  // namespace weft::i18n
