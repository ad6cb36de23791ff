/*
 * Parses runs of hexadecimal colour digits into 8-bit RGBA: the length picks the form, every
 * character is checked, and short forms repeat each digit.
 */
#include "weft/internal/color/hex.h"

namespace weft::color {
namespace {

// The value of one hexadecimal digit, or -1 for any other character, which makes the caller reject
// the whole run.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<uint8_t, 4>> parseHexDigits(std::string_view s) {
  if (s.size() != 3 && s.size() != 4 && s.size() != 6 && s.size() != 8) return std::nullopt;
  int d[8];
  for (size_t i = 0; i < s.size(); ++i) {
    d[i] = hexDigit(s[i]);
    if (d[i] < 0) return std::nullopt;
  }
  auto pair = [](int hi, int lo) { return static_cast<uint8_t>(hi * 16 + lo); };
  if (s.size() <= 4) {
    // Short forms double each digit: 'a' becomes 0xAA (10 × 16 + 10 = 170).
    uint8_t a = s.size() == 4 ? pair(d[3], d[3]) : 255;
    return std::array<uint8_t, 4>{pair(d[0], d[0]), pair(d[1], d[1]), pair(d[2], d[2]), a};
  }
  uint8_t a = s.size() == 8 ? pair(d[6], d[7]) : 255;
  return std::array<uint8_t, 4>{pair(d[0], d[1]), pair(d[2], d[3]), pair(d[4], d[5]), a};
}

}  // namespace weft::color
