/*
 * Converts between UTF-8 and UTF-16 and compares and trims UTF-8 text. DecodeUtf8 is the only
 * decoder. The conversions, EqualFold and TrimSpace all go through it, so its rule holds for all
 * of them: an invalid sequence yields U+FFFD and advances one byte. AppendUtf8 is the encoder used
 * by Utf16ToUtf8. No function keeps state between calls.
 */
#include "base/utf.h"

#include <algorithm>

namespace base {

// Precondition: i < s.size(), since s[i] is read unchecked. For example, bytes C3 A4 give len 2
// and cp 0x03, then (0x03 << 6) | 0x24 = 0xE4, which is at least min and is returned with i
// advanced by 2.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    // A stray continuation byte or a 0xF8-0xFF byte has no lead pattern, so each such byte becomes
    // its own U+FFFD.
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the input fails here. Because only one byte is consumed, each
  // remaining byte is then decoded separately.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 gives cp 0, below min 0x80), values above U+10FFFF and surrogate
  // code points.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Invalid input is replaced rather than encoded, so the output always stays valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // UTF-8 never takes fewer bytes than UTF-16 takes code units: four bytes become two units and
  // shorter sequences become one. So s.size() is an upper bound.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = DecodeUtf8(s, i);
    if (cp >= 0x10000) {
      // U+10437 becomes 0x0437 after subtracting; 0x0437 >> 10 = 1 gives 0xD801, and 0x0437 &
      // 0x3FF = 0x37 gives 0xDC37.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate is combined only when a low surrogate follows. Any unpaired surrogate falls
    // to the next branch and becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

#ifdef _WIN32
std::wstring Utf8ToWide(std::string_view s) {
  std::u16string u = Utf8ToUtf16(s);
  // Copies each unit widening it to wchar_t, which holds UTF-16 on Windows.
  return std::wstring(u.begin(), u.end());
}
std::string WideToUtf8(std::wstring_view s) {
  // The reinterpret_cast relies on wchar_t being 16 bits on Windows.
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}
#endif

// Only A-Z change; bytes of multi-byte sequences pass through untouched.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {
// Maps a few uppercase ranges by fixed offsets. Any other code point is returned unchanged, so it
// only matches itself.
char32_t SimpleLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;   // Latin-1
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x100 && c <= 0x17F && (c % 2 == 0)) return c + 1;  // Latin Extended-A pairs
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;               // full-width Latin
  return c;
}
}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Compares code point by code point, so the two strings may differ in byte length. Each side
    // advances by its own decoded length.
    if (SimpleLower(DecodeUtf8(a, i)) != SimpleLower(DecodeUtf8(b, j))) return false;
  }
  // Both strings must be used up, so a prefix does not match.
  return i == a.size() && j == b.size();
}

std::string_view TrimSpace(std::string_view s) {
  auto is_space_at_front = [&](size_t& len) -> bool {
    if (s.empty()) return false;
    unsigned char c = static_cast<unsigned char>(s[0]);
    // Space and the range tab through carriage return are handled without decoding.
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      len = 1;
      return true;
    }
    size_t i = 0;
    char32_t cp = DecodeUtf8(s, i);
    // The non-ASCII Unicode white space set. It is repeated for the back end below, so the two
    // lists must be kept alike.
    if (cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
        cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000) {
      len = i;
      return true;
    }
    return false;
  };
  size_t len = 0;
  while (is_space_at_front(len)) s.remove_prefix(len);
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      s.remove_suffix(1);
      continue;
    }
    // An ASCII byte that is not white space ends trimming.
    if (c < 0x80) break;
    // Find the start of the last code point.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    // Backs up over continuation bytes to the last lead byte and decodes from there. Trimming
    // happens only if that sequence ends exactly at the string's end (i == s.size()) and is white
    // space.
    char32_t cp = DecodeUtf8(s, i);
    if (i == s.size() &&
        (cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000)) {
      s = s.substr(0, start);
      continue;
    }
    break;
  }
  return s;
}

}  // namespace base
