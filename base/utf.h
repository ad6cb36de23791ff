// UTF-8 <-> UTF-16 conversion. Strings are UTF-8 everywhere in the program;
// UTF-16 appears only at Windows API calls. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

#ifdef _WIN32
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
#endif

// Decodes one code point at s[i], advancing i; invalid bytes yield U+FFFD and
// advance by one.
char32_t DecodeUtf8(std::string_view s, size_t& i);
void AppendUtf8(std::string& out, char32_t cp);

// ASCII-only lower-casing (switches, file names compared like Windows does for ASCII).
std::string AsciiLower(std::string_view s);
// Whether every byte is ASCII (such names fold alike everywhere).
bool IsAscii(std::string_view s);
bool EqualFoldAscii(std::string_view a, std::string_view b);
// Unicode simple case folding is not needed; Windows compares file names with
// an upper-case table, which for the names we compare is covered by ASCII plus
// the Latin-1/Greek/Cyrillic ranges handled here.
bool EqualFold(std::string_view a, std::string_view b);

// Trims ASCII/Unicode white space from both ends (like Go's strings.TrimSpace).
std::string_view TrimSpace(std::string_view s);

}  // namespace base
