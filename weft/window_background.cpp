/*
 * Turns the colour texts of window options into Rgba values and light/dark Background pairs.
 * parseBackground trims and lowercases the text and splits a light-dark(…) form at its first
 * top-level comma. It hands each half, or the whole text, to parseColor, which recognises
 * transparent, hex forms through color::parseHexDigits, and rgb/rgba functions whose components go
 * through parseFunction, parseDecimal and clampRound. Every failure quotes the caller's original
 * text, untrimmed and in its original case, in the same message.
 */
#include "weft/window_background.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/quote.h"
#include "base/utf.h"
#include "weft/internal/color/hex.h"

namespace weft {
namespace {

base::Error invalidColor(std::string_view text) {
  return base::Error::New("weft: invalid color " + base::Quote(text));
}

// A plain decimal number: optional sign, digits with an optional fraction
// and exponent. No hexadecimal floats, infinities or NaNs.
bool parseDecimal(std::string_view s, double& out) {
  // from_chars accepts a leading minus but not a plus, so one plus is dropped here; a second plus
  // then fails in from_chars.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // The character filter keeps out inf and nan, which from_chars would read, and forms like 0x10;
  // text such as 1-2 still fails because from_chars must consume the whole string.
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '+';
    if (!ok) return false;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

uint8_t clampRound(double v) {
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<uint8_t>(std::round(v));  // half away from zero
}

base::Result<Rgba> parseFunction(std::string_view inner, std::string_view original) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The loop runs one past the end so the last part is flushed, and runs of separators add no
  // empty parts, so 1,,2,3 counts as three components.
  for (size_t i = 0; i <= inner.size(); ++i) {
    bool sep = i == inner.size() || inner[i] == ',' || inner[i] == ' ' || inner[i] == '/' ||
               inner[i] == '\t' || inner[i] == '\n' || inner[i] == '\r' || inner[i] == '\f';
    if (!sep) continue;
    if (i > start) parts.push_back(inner.substr(start, i - start));
    start = i + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) return base::Fail(invalidColor(original));
  uint8_t c[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view p = parts[i];
    bool percent = !p.empty() && p.back() == '%';
    if (percent) p.remove_suffix(1);
    double v;
    if (!parseDecimal(p, v)) return base::Fail(invalidColor(original));
    // A percentage scales to 0–255 on any component (50% gives 127.5, rounded to 128). A plain
    // fourth component is an alpha fraction, so 0.5 also gives 128. Plain colour components are
    // used as they are and then clamped.
    if (percent) {
      v = v * 255 / 100;
    } else if (i == 3) {
      v *= 255;
    }
    c[i] = clampRound(v);
  }
  return Rgba{c[0], c[1], c[2], c[3]};
}

}  // namespace

base::Result<Rgba> parseColor(std::string_view text) {
  std::string s = base::AsciiLower(base::TrimSpace(text));
  if (s == "transparent") return Rgba{0, 0, 0, 0};
  if (!s.empty() && s[0] == '#') {
    auto c = color::parseHexDigits(std::string_view(s).substr(1));
    if (!c) return base::Fail(invalidColor(text));
    return Rgba{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
  }
  if (s.starts_with("rgb")) {
    size_t open = s.find('(');
    size_t close = s.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      return parseFunction(std::string_view(s).substr(open + 1, close - open - 1), text);
    }
  }
  return base::Fail(invalidColor(text));
}

base::Result<Background> parseBackground(std::string_view text) {
  std::string s = base::AsciiLower(base::TrimSpace(text));
  constexpr std::string_view kPrefix = "light-dark(";
  if (s.starts_with(kPrefix) && s.ends_with(")")) {
    std::string_view inner = std::string_view(s).substr(kPrefix.size());
    inner.remove_suffix(1);
    int depth = 0;
    size_t comma = std::string_view::npos;
    // Depth counts nested parentheses so that a comma inside rgb(…) is not taken as the split; in
    // light-dark(rgb(1,2,3), #000) only the comma after the closing parenthesis is at depth 0.
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '(') {
        ++depth;
      } else if (inner[i] == ')') {
        --depth;
      } else if (inner[i] == ',' && depth == 0) {
        comma = i;
        break;
      }
    }
    if (comma == std::string_view::npos) return base::Fail(invalidColor(text));
    auto light = parseColor(inner.substr(0, comma));
    auto dark = parseColor(inner.substr(comma + 1));
    if (!light || !dark) return base::Fail(invalidColor(text));
    return Background{*light, *dark};
  }
  auto c = parseColor(s);
  if (!c) return base::Fail(invalidColor(text));
  return Background{*c, *c};
}

}  // namespace weft
