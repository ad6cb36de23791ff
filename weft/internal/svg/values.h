// Parsers for attribute and property values: numbers, lengths, colours,
// transform lists and number lists. Each answers false for invalid text so the
// caller can fall back to the property's initial value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/svg/geom.h"

namespace weft::svg {

// Reads a number at s[*pos] (sign, digits, fraction, exponent), skipping
// nothing. A second decimal point or a sign ends the number.
bool ScanNumber(std::string_view s, size_t* pos, double* out);
// Skips white space and at most one comma.
void SkipCommaSpace(std::string_view s, size_t* pos);
bool ParseNumber(std::string_view s, double* out);

struct Length {
  double value = 0;
  bool percent = false;
  // Resolves against the reference length of the property (for percentages).
  double Resolve(double reference) const { return percent ? value * reference / 100 : value; }
};

// Lengths: plain, "px", "pt", "pc", "in", "cm", "mm", "q", "em"/"rem" (16),
// "ex" (8), "%". Units are case-insensitive.
bool ParseLength(std::string_view s, Length* out);
// Lists of lengths or numbers separated by blanks and/or commas.
bool ParseLengthList(std::string_view s, std::vector<Length>* out);
bool ParseNumberList(std::string_view s, std::vector<double>* out);

// Straight-alpha colour with float channels in 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// A colour value; `current` is set for "currentColor" (the caller substitutes).
bool ParseColor(std::string_view s, Rgba* out, bool* current);

// "matrix", "translate", "scale", "rotate" (with centre), "skewX", "skewY".
bool ParseTransform(std::string_view s, Matrix* out);

std::string_view Trim(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace weft::svg
