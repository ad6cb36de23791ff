/*
 * Wraps a text in double quotes, escaping quotes, backslashes, newline, carriage return and tab by
 * their short forms, and other control bytes and DEL as \x with two hex digits.
 */
#include "weft/go_quote.h"

#include <cstdio>

namespace weft {

std::string goQuote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so UTF-8 bytes above 0x7f pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace weft
