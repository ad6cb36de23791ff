/*
 * Three text transforms for the pseudo locales: a byte-wise letter swap, length padding inside
 * bracket markers, and a wrap in right-to-left marks; each builds a new string from its input.
 */
#include "weft/i18n/pseudo.h"

#include "base/utf.h"

namespace weft::i18n::internal {
namespace {

// Look-alikes for A–Z, then a–z; each keeps the letter readable.
constexpr std::string_view kUpper[26] = {"Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Î",
                                         "Ĵ", "Ķ", "Ļ", "Ṁ", "Ñ", "Ö", "Þ", "Ǫ", "Ŕ",
                                         "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
constexpr std::string_view kLower[26] = {"å", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "î",
                                         "ĵ", "ķ", "ļ", "ɱ", "ñ", "ö", "þ", "ǫ", "ŕ",
                                         "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
// Filler for the padding: words keep line breaking realistic.
constexpr std::string_view kFiller = "one two three four five six seven eight nine ten ";

constexpr std::string_view kRightToLeftMark = "\u200F";

}  // namespace

std::string Accented(std::string_view text) {
  std::string out;
  // Each replaced letter becomes several UTF-8 bytes, so reserving twice the size avoids most
  // regrowth. Bytes outside A–Z and a–z, including non-ASCII bytes, are copied unchanged, so
  // existing UTF-8 text survives.
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += kUpper[c - 'A'];
    } else if (c >= 'a' && c <= 'z') {
      out += kLower[c - 'a'];
    } else {
      out += c;
    }
  }
  return out;
}

std::string PadAndBracket(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    base::DecodeUtf8(text, i);
    ++chars;
  }
  // Padding is two fifths of the code point count, rounded up: 10 code points give (20 + 4) / 5 =
  // 4, that is a space plus "one" from the filler; an empty text gets no padding and becomes "[]".
  size_t pad = (chars * 2 + 4) / 5;
  std::string out = "[";
  out += text;
  if (pad > 0) {
    out += ' ';
    // The first unit of padding is the space; the rest cycle through the filler by index.
    for (size_t k = 1; k < pad; ++k) out += kFiller[(k - 1) % kFiller.size()];
  }
  out += ']';
  return out;
}

std::string WrapRightToLeft(std::string_view text) {
  std::string out(kRightToLeftMark);
  out += text;
  out += kRightToLeftMark;
  return out;
}

}  // namespace weft::i18n::internal
