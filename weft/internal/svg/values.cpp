/*
 * Parses SVG attribute text into numbers, pixel lengths, straight-alpha colours and affine
 * matrices, answering false on text it cannot fully accept. ScanNumber is the shared tokenizer: it
 * advances a caller-owned position, so the list, transform and colour-function readers call it in
 * a loop with their own separator handling between numbers. Whole-value parsers trim outer blanks
 * first and reject non-finite results. Colours come from hex digits, rgb/hsl functions, a few
 * keywords or the named-colour table.
 */
#include "weft/internal/svg/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "weft/internal/color/hex.h"
#include "weft/internal/svg/named_colors.h"

namespace weft::svg {
namespace {

// White space here also includes form feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// On success *pos moves past the number and *out holds it; on failure neither is written. A bare
// sign or lone "." leaves digits at zero and fails, while "-.5" reads as -0.5.
bool ScanNumber(std::string_view s, size_t* pos, double* out) {
  size_t i = *pos, start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  // An exponent only when digits follow; "2em" keeps its unit.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  std::string_view num = s.substr(start, i - start);
  // from_chars rejects a leading plus, so it is dropped here.
  if (num.front() == '+') num.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow saturates to an infinity with the number's sign, e.g. "-1e400" gives -infinity.
    v = (num.front() == '-') ? -HUGE_VAL : HUGE_VAL;
    // Tiny values underflow to zero, which is the right answer for them.
    size_t e = num.find_first_of("eE");
    // Any minus after the exponent marker can only be the exponent's sign, so "1e-400" becomes 0
    // while "-1e400" keeps its infinity.
    if (e != std::string_view::npos && num.find('-', e) != std::string_view::npos) v = 0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = v;
  *pos = i;
  return true;
}

// Leaves *pos unchanged when neither blanks nor a comma follow; a second comma is left in place,
// so in "1,,2" the next ScanNumber fails at it.
void SkipCommaSpace(std::string_view s, size_t* pos) {
  size_t i = *pos;
  while (i < s.size() && isSpace(s[i])) ++i;
  if (i < s.size() && s[i] == ',') {
    ++i;
    while (i < s.size() && isSpace(s[i])) ++i;
  }
  *pos = i;
}

bool ParseNumber(std::string_view s, double* out) {
  s = Trim(s);
  size_t pos = 0;
  // pos == s.size() rejects trailing text such as "3px"; isfinite rejects overflowed values, which
  // ScanNumber saturates to infinity.
  return ScanNumber(s, &pos, out) && pos == s.size() && std::isfinite(*out);
}

bool ParseLength(std::string_view s, Length* out) {
  s = Trim(s);
  size_t pos = 0;
  double v;
  if (!ScanNumber(s, &pos, &v) || !std::isfinite(v)) return false;
  // The unit is everything after the number, so "10 px" with an inner blank fails on the unit "
  // px".
  std::string unit = lowerString(s.substr(pos));
  Length l;
  // Conversions assume 96 pixels per inch: "3in" gives 288 and "12pt" gives 16. Percentages keep
  // their number and are resolved later through Length::Resolve.
  if (unit.empty() || unit == "px")
    l.value = v;
  else if (unit == "pt")
    l.value = v * 4 / 3;
  else if (unit == "pc")
    l.value = v * 16;
  else if (unit == "in")
    l.value = v * 96;
  else if (unit == "cm")
    l.value = v * 96 / 2.54;
  else if (unit == "mm")
    l.value = v * 96 / 25.4;
  else if (unit == "q")
    l.value = v * 96 / 101.6;
  else if (unit == "em" || unit == "rem")
    l.value = v * 16;
  else if (unit == "ex")
    l.value = v * 8;
  else if (unit == "%")
    l.value = v, l.percent = true;
  else
    return false;
  *out = l;
  return true;
}

namespace {

// Splits on blanks and commas.
std::vector<std::string_view> splitList(std::string_view s) {
  // Runs of blanks and commas count as one separator, so empty items vanish: "1,,2" gives two
  // parts.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
    size_t b = i;
    while (i < s.size() && !isSpace(s[i]) && s[i] != ',') ++i;
    if (i > b) parts.push_back(s.substr(b, i - b));
  }
  return parts;
}

}  // namespace

// Each item must parse whole; on failure *out holds the lengths read before it, and an empty or
// blank string gives an empty list.
bool ParseLengthList(std::string_view s, std::vector<Length>* out) {
  out->clear();
  for (std::string_view p : splitList(s)) {
    Length l;
    if (!ParseLength(p, &l)) return false;
    out->push_back(l);
  }
  return true;
}

bool ParseNumberList(std::string_view s, std::vector<double>* out) {
  out->clear();
  s = Trim(s);
  size_t pos = 0;
  while (pos < s.size()) {
    double v;
    if (!ScanNumber(s, &pos, &v) || !std::isfinite(v)) return false;
    out->push_back(v);
    SkipCommaSpace(s, &pos);
  }
  return true;
}

namespace {

// Arguments of a functional colour: numbers with optional "%" or hue unit.
struct Arg {
  double v;
  std::string unit;
};

// Commas and slashes are skipped wherever they appear, so "1 2 3" and "1,2,3" both give three
// args; a slash only records that one was seen. A unit is the run of letters and '%' after a
// number, lowercased.
bool functionArgs(std::string_view body, std::vector<Arg>* args, bool* slash_alpha) {
  size_t i = 0;
  *slash_alpha = false;
  while (i < body.size()) {
    while (i < body.size() && isSpace(body[i])) ++i;
    if (i >= body.size()) break;
    if (body[i] == ',' || body[i] == '/') {
      if (body[i] == '/') *slash_alpha = true;
      ++i;
      continue;
    }
    double v;
    if (!ScanNumber(body, &i, &v) || !std::isfinite(v)) return false;
    size_t b = i;
    while (i < body.size() && (std::isalpha(static_cast<unsigned char>(body[i])) || body[i] == '%'))
      ++i;
    args->push_back({v, lowerString(body.substr(b, i - b))});
  }
  return true;
}

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Alpha is a plain 0..1 number or a percentage: "50%" gives 0.5 and "2" clamps to 1.
bool alphaArg(const Arg& a, float* out) {
  if (a.unit == "%")
    *out = clamp01(a.v / 100);
  else if (a.unit.empty())
    *out = clamp01(a.v);
  else
    return false;
  return true;
}

double hueToRgb(double m1, double m2, double h) {
  // Wraps the hue into [0,1), so h - 1/3 for a hue of 0 becomes 2/3; the branches then pick the
  // ramp by which part of the circle the hue lands in.
  h -= std::floor(h);
  if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
  if (h * 2 < 1) return m2;
  if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

}  // namespace

// *current is reset first, so a stale true never survives; *out is only written when a colour is
// accepted.
bool ParseColor(std::string_view s, Rgba* out, bool* current) {
  s = Trim(s);
  *current = false;
  // A trailing icc-color(...) is cut off and the colour before it is parsed; at offset 0 it is
  // kept and rejected as an unknown function.
  if (size_t icc = s.find("icc-color("); icc != std::string_view::npos && icc > 0) {
    s = Trim(s.substr(0, icc));
  }
  if (s.empty()) return false;
  // The hex digits give four 0..255 channels, each scaled to 0..1.
  if (s[0] == '#') {
    auto c = color::parseHexDigits(s.substr(1));
    if (!c) return false;
    *out = {(*c)[0] / 255.f, (*c)[1] / 255.f, (*c)[2] / 255.f, (*c)[3] / 255.f};
    return true;
  }
  size_t paren = s.find('(');
  if (paren != std::string_view::npos) {
    // The text must end with ")", and only what lies between the first "(" and that last ")" is
    // read as arguments.
    if (s.back() != ')') return false;
    std::string fn = lowerString(Trim(s.substr(0, paren)));
    std::vector<Arg> args;
    bool slash;
    if (!functionArgs(s.substr(paren + 1, s.size() - paren - 2), &args, &slash)) return false;
    // Three channels plus an optional alpha; rgb and rgba, like hsl and hsla, accept the same
    // counts.
    if (args.size() != 3 && args.size() != 4) return false;
    float alpha = 1;
    if (args.size() == 4 && !alphaArg(args[3], &alpha)) return false;
    if (fn == "rgb" || fn == "rgba") {
      float c[3];
      for (int i = 0; i < 3; ++i) {
        // Percent channels map 100% to 1 and plain numbers map 255 to 1, so "rgb(128,0,0)" gives
        // red about 0.502; each channel may use either form and out-of-range values clamp.
        if (args[i].unit == "%")
          c[i] = clamp01(args[i].v / 100);
        else if (args[i].unit.empty())
          c[i] = clamp01(args[i].v / 255);
        else
          return false;
      }
      *out = {c[0], c[1], c[2], alpha};
      return true;
    }
    if (fn == "hsl" || fn == "hsla") {
      double h = args[0].v;
      const std::string& u = args[0].unit;
      // The hue becomes degrees: "0.5turn" and "200grad" both give 180; a bare number already
      // counts as degrees.
      if (u == "grad")
        h = h * 360 / 400;
      else if (u == "rad")
        h = h * 180 / std::numbers::pi;
      else if (u == "turn")
        h = h * 360;
      else if (!u.empty() && u != "deg")
        return false;
      // Saturation and lightness take "%" or no unit, and both forms are read as percentages.
      if ((args[1].unit != "%" && !args[1].unit.empty()) ||
          (args[2].unit != "%" && !args[2].unit.empty()))
        return false;
      double sat = std::clamp(args[1].v / 100, 0.0, 1.0);
      double l = std::clamp(args[2].v / 100, 0.0, 1.0);
      // With saturation 100% and lightness 50%: m2 = 1, m1 = 0, and a hue of 0 yields red 1, green
      // 0, blue 0.
      double m2 = l <= 0.5 ? l * (sat + 1) : l + sat - l * sat;
      double m1 = l * 2 - m2;
      h /= 360;
      *out = {clamp01(hueToRgb(m1, m2, h + 1.0 / 3)), clamp01(hueToRgb(m1, m2, h)),
              clamp01(hueToRgb(m1, m2, h - 1.0 / 3)), alpha};
      return true;
    }
    return false;
  }
  // Keywords compare lowercased, so "CurrentColor" and "RED" are accepted; currentColor leaves
  // *out untouched.
  std::string name = lowerString(s);
  if (name == "currentcolor") {
    *current = true;
    return true;
  }
  if (name == "transparent") {
    *out = {0, 0, 0, 0};
    return true;
  }
  uint32_t rgb;
  if (!LookupNamedColor(name, &rgb)) return false;
  *out = {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, 1.f};
  return true;
}

// Functions are post-multiplied onto m in list order; a failure leaves *out untouched, and a blank
// string yields a default-constructed Matrix. Function names are case-sensitive.
bool ParseTransform(std::string_view s, Matrix* out) {
  Matrix m;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
    if (i >= s.size()) break;
    size_t b = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    std::string_view fn = s.substr(b, i - b);
    while (i < s.size() && isSpace(s[i])) ++i;
    // A name without "(" after it, including an empty name from stray punctuation, rejects the
    // whole list.
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    double a[6];
    int n = 0;
    for (;;) {
      while (i < s.size() && isSpace(s[i])) ++i;
      if (i < s.size() && s[i] == ')') {
        ++i;
        break;
      }
      // The count check comes first so a seventh argument fails before writing past a.
      if (n == 6 || !ScanNumber(s, &i, &a[n]) || !std::isfinite(a[n])) return false;
      ++n;
      SkipCommaSpace(s, &i);
    }
    Matrix t;
    if (fn == "matrix" && n == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (fn == "translate" && (n == 1 || n == 2)) {
      t = Matrix::Translate(a[0], n == 2 ? a[1] : 0);
    } else if (fn == "scale" && (n == 1 || n == 2)) {
      t = Matrix::Scale(a[0], n == 2 ? a[1] : a[0]);
    } else if (fn == "rotate" && (n == 1 || n == 3)) {
      t = Matrix::Rotate(a[0]);
      // Rotating about (cx, cy) is translate to the centre, rotate, translate back, as in
      // "rotate(90 10 10)".
      if (n == 3) t = Matrix::Translate(a[1], a[2]) * t * Matrix::Translate(-a[1], -a[2]);
    } else if (fn == "skewX" && n == 1) {
      // Skew angles are degrees converted to radians; skewX(45) puts tan 45° = 1 in the third
      // entry.
      t = {1, 0, std::tan(a[0] * std::numbers::pi / 180), 1, 0, 0};
    } else if (fn == "skewY" && n == 1) {
      t = {1, std::tan(a[0] * std::numbers::pi / 180), 0, 1, 0, 0};
    } else {
      // A known name with the wrong argument count, such as "scale(1 2 3)", is rejected like an
      // unknown one.
      return false;
    }
    m = m * t;
  }
  *out = m;
  return true;
}

}  // namespace weft::svg
