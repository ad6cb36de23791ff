// Pseudo locales for testing layouts: "en-XA" lengthens and accents text,
// "ar-XB" marks it right to left. Both are derived from the source language.
#pragma once

#include <string>
#include <string_view>

namespace weft::i18n::internal {

// Replaces the 52 ASCII letters by accented look-alikes.
std::string Accented(std::string_view text);
// Pads by about two fifths of the length (in code points) and encloses in [ ].
std::string PadAndBracket(std::string_view text);
// Encloses in right-to-left marks.
std::string WrapRightToLeft(std::string_view text);

}  // namespace weft::i18n::internal
