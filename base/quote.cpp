/*
 * Builds a double-quoted copy of a byte string. Printable ASCII is copied as is, while quotes,
 * backslashes and control characters get C-style escapes. Non-ASCII bytes are decoded as UTF-8:
 * valid sequences are copied whole and invalid bytes are written as \xNN.
 */
#include "base/quote.h"

#include <cstdio>

#include "base/utf.h"

namespace base {

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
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
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    size_t start = i;
    // DecodeUtf8 advances i past what it read. U+FFFD with only one byte consumed marks an invalid
    // byte, while a genuinely encoded U+FFFD takes three bytes and is copied.
    char32_t cp = base::DecodeUtf8(s, i);
    if (cp == 0xFFFD && i == start + 1) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace base
