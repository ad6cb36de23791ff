// Hexadecimal colour digits, shared by every colour syntax the framework
// reads (the toolkit's Hex, window backgrounds, SVG). Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace weft::color {

// The straight 8-bit red, green, blue and alpha a run of 3 (RGB), 4 (RGBA),
// 6 (RRGGBB) or 8 (RRGGBBAA) hexadecimal digits of either case spells; a
// short form doubles each digit and a missing alpha is 255. Nothing for any
// other length or a character that is not a hexadecimal digit. The caller
// strips white space and a leading "#" as its own syntax wants.
std::optional<std::array<uint8_t, 4>> parseHexDigits(std::string_view digits);

}  // namespace weft::color
